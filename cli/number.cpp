#include "cli/number.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace cli {
namespace {

int digit_from_end(std::string_view s, size_t i) { return i < s.size() ? s[s.size() - 1 - i] - '0' : 0; }

std::string without_leading_zeros(std::string reversed) {
    while (!reversed.empty() && reversed.back() == '0') reversed.pop_back();
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

}  // namespace

int compare_unsigned(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return (c > 0) - (c < 0);
}

std::string unsigned_sum(std::string_view a, std::string_view b) {
    std::string out;
    int carry = 0;
    for (size_t i = 0; i < a.size() || i < b.size() || carry; i++) {
        const int d = digit_from_end(a, i) + digit_from_end(b, i) + carry;
        out += static_cast<char>('0' + d % 10);
        carry = d / 10;
    }
    return without_leading_zeros(std::move(out));
}

// larger - smaller, larger being at least smaller.
std::string unsigned_difference(std::string_view larger, std::string_view smaller) {
    std::string out;
    int borrow = 0;
    for (size_t i = 0; i < larger.size(); i++) {
        int d = digit_from_end(larger, i) - digit_from_end(smaller, i) - borrow;
        borrow = d < 0;
        out += static_cast<char>('0' + d + 10 * borrow);
    }
    return without_leading_zeros(std::move(out));
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

size_t digits_from(std::string_view s, size_t i) {
    while (i < s.size() && is_digit(s[i])) i++;
    return i;
}

// Whether s (no sign) is digits[.digits][(e|E)[sign]digits] with a digit
// before the exponent; from_chars alone would also take "inf" and "nan".
bool is_decimal_form(std::string_view s) {
    const size_t whole_end = digits_from(s, 0);
    size_t i = whole_end;
    size_t digits = whole_end;
    if (i < s.size() && s[i] == '.') {
        const size_t fraction_end = digits_from(s, i + 1);
        digits += fraction_end - i - 1;
        i = fraction_end;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        i++;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
        const size_t exponent_end = digits_from(s, i);
        if (exponent_end == i) return false;
        i = exponent_end;
    }
    return i == s.size();
}

// Integers of any size as decimal digits, most significant first, no
// leading zeros (zero has none and is never negative): the power of ten
// of a number whose written exponent is too long for a long long.
struct big_integer {
    bool negative = false;
    std::string digits;
};

int compare(const big_integer &a, const big_integer &b) {
    if (a.negative != b.negative) return a.negative ? -1 : 1;
    const int c = compare_unsigned(a.digits, b.digits);
    return a.negative ? -c : c;
}

big_integer sum(const big_integer &a, const big_integer &b) {
    if (a.negative == b.negative) return {a.negative, unsigned_sum(a.digits, b.digits)};
    const int c = compare_unsigned(a.digits, b.digits);
    if (c == 0) return {};
    const big_integer &larger = c > 0 ? a : b, &smaller = c > 0 ? b : a;
    return {larger.negative, unsigned_difference(larger.digits, smaller.digits)};
}

big_integer big(long long n) {
    if (n == 0) return {};
    return {n < 0, std::to_string(n < 0 ? -static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n))};
}

// Written exponents of at most this many digits are held in a long long,
// with room for the place of the first significant digit (which a text's
// length bounds, far below 10^18).
constexpr size_t small_exponent_digits = 18;

// A decimal as its significant digits (no leading or trailing zeros) and
// the power of ten of the first of them; zero has no digits. The power is
// the written exponent plus the first digit's place (place); when the
// exponent has more than small_exponent_digits digits it is huge, and
// kept as its digits.
struct decimal_parts {
    bool negative = false;
    std::string_view whole, fraction;   // the digits before and after the point
    long long exponent = 0;             // of the first significant digit, unless huge
    bool huge = false;
    bool exponent_negative = false;     // huge: the written exponent's sign and digits
    std::string_view exponent_digits;
    long long place = 0;                // the first digit's power of ten before the exponent
    size_t digits = 0;                  // significant ones

    // The i-th significant digit.
    char digit(size_t i) const { return i < lead_whole ? whole[first + i] : fraction[first_fraction + i - lead_whole]; }
    size_t first = 0, lead_whole = 0, first_fraction = 0;

    // The power of ten of the first significant digit, huge or not.
    big_integer power() const {
        if (!huge) return big(exponent);
        return sum({exponent_negative, std::string(exponent_digits)}, big(place));
    }
    // The sign of that power: whether the number is 1 or more in magnitude.
    bool at_least_one() const { return huge ? !exponent_negative : exponent >= 0; }
};

// After e or E: the sign and digits of the written exponent into p, and
// its value, when it is small.
long long read_exponent(std::string_view s, decimal_parts *p) {
    p->exponent_negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    while (!s.empty() && s.front() == '0') s.remove_prefix(1);
    p->exponent_digits = s;
    p->huge = s.size() > small_exponent_digits;
    if (s.empty()) p->exponent_negative = false;
    long long value = 0;
    if (!p->huge)
        for (const char c : s) value = value * 10 + (c - '0');
    return p->exponent_negative ? -value : value;
}

decimal_parts parts_of(std::string_view text) {
    decimal_parts p;
    std::string_view s = trimmed(text);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        p.negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const size_t whole_end = digits_from(s, 0);
    p.whole = s.substr(0, whole_end);
    size_t i = whole_end;
    if (i < s.size() && s[i] == '.') {
        const size_t fraction_end = digits_from(s, i + 1);
        p.fraction = s.substr(i + 1, fraction_end - i - 1);
        i = fraction_end;
    }
    const long long exponent = i < s.size() ? read_exponent(s.substr(i + 1), &p) : 0;   // after e or E
    size_t first = 0;
    while (first < p.whole.size() && p.whole[first] == '0') first++;
    size_t last_fraction = p.fraction.size();
    while (last_fraction > 0 && p.fraction[last_fraction - 1] == '0') last_fraction--;
    p.fraction = p.fraction.substr(0, last_fraction);
    if (first < p.whole.size()) {
        p.first = first;
        p.lead_whole = p.whole.size() - first;
        p.place = static_cast<long long>(p.lead_whole) - 1;
        size_t whole_end_digits = p.whole.size();
        if (p.fraction.empty())
            while (whole_end_digits > first && p.whole[whole_end_digits - 1] == '0') whole_end_digits--;
        p.lead_whole = whole_end_digits - first;
        p.digits = p.lead_whole + p.fraction.size();
    } else {
        size_t f = 0;
        while (f < p.fraction.size() && p.fraction[f] == '0') f++;
        if (f == p.fraction.size()) return decimal_parts{};      // zero, of either sign and any exponent
        p.first_fraction = f;
        p.place = -static_cast<long long>(f) - 1;
        p.digits = p.fraction.size() - f;
    }
    p.exponent = exponent + p.place;
    return p;
}

int compare_powers(const decimal_parts &a, const decimal_parts &b) {
    if (!a.huge && !b.huge) return a.exponent == b.exponent ? 0 : a.exponent < b.exponent ? -1 : 1;
    return compare(a.power(), b.power());
}

// The magnitudes of two nonzero decimals ordered.
int compare_magnitudes(const decimal_parts &a, const decimal_parts &b) {
    if (const int c = compare_powers(a, b); c != 0) return c;
    for (size_t i = 0; i < a.digits && i < b.digits; i++)
        if (a.digit(i) != b.digit(i)) return a.digit(i) < b.digit(i) ? -1 : 1;
    return a.digits == b.digits ? 0 : a.digits < b.digits ? -1 : 1;
}

// Within this power of ten of 1 a double is normal, far from both ends.
constexpr long long exact_exponent = 290;

}  // namespace

int compare_decimals(std::string_view a, std::string_view b) {
    const decimal_parts x = parts_of(a), y = parts_of(b);
    const int sign_x = x.digits == 0 ? 0 : x.negative ? -1 : 1, sign_y = y.digits == 0 ? 0 : y.negative ? -1 : 1;
    if (sign_x != sign_y) return sign_x < sign_y ? -1 : 1;
    if (sign_x == 0) return 0;
    const int magnitude = compare_magnitudes(x, y);
    return sign_x < 0 ? -magnitude : magnitude;
}

bool parse_decimal(std::string_view text, double *value, bool *exact) {
    if (uint64_t n = 0; plain_unsigned(text, &n)) {         // the common case: a plain count, exact in a double
        *value = static_cast<double>(n);
        if (exact) *exact = true;
        return true;
    }
    std::string_view s = trimmed(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (!is_decimal_form(s)) return false;
    double v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    const bool out_of_range = error == std::errc::result_out_of_range;
    if (!out_of_range && (error != std::errc{} || end != s.data() + s.size())) return false;
    if (out_of_range || exact) {
        const decimal_parts p = parts_of(s);
        if (out_of_range)                               // beyond the double's range, one way or the other
            v = p.digits && p.at_least_one() ? std::numeric_limits<double>::infinity() : 0.0;
        if (exact)
            *exact = p.digits <= exact_digits && !p.huge && p.exponent < exact_exponent && p.exponent > -exact_exponent;
    }
    *value = negative ? -v : v;
    return true;
}

}  // namespace cli
