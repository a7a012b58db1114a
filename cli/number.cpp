#include "cli/number.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace cli {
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

// A number from_chars could not hold: whether it is huge (else tiny), from
// where its first significant digit sits and its exponent.
bool overflows(std::string_view s) {
    long position = 0;                  // power of ten of the first nonzero digit
    bool seen_point = false, found = false;
    long exponent = 0;
    for (size_t i = 0; i < s.size(); i++) {
        const char c = s[i];
        if (c == '.') {
            seen_point = true;
        } else if (c == 'e' || c == 'E') {
            const char *digits = s.data() + i + 1 + (s[i + 1] == '+');
            if (std::from_chars(digits, s.data() + s.size(), exponent).ec != std::errc{})
                exponent = *digits == '-' ? -1000000 : 1000000;   // beyond any double either way
            break;
        } else if (!found) {
            if (c != '0') found = true;
            else if (seen_point) position--;
        } else if (!seen_point) {
            position++;
        }
    }
    if (exponent > 100000) return true;
    if (exponent < -100000) return false;
    return position + exponent > 0;
}

// A decimal as its significant digits (no leading or trailing zeros) and
// the power of ten of the first of them; zero has no digits.
struct decimal_parts {
    bool negative = false;
    std::string_view whole, fraction;   // the digits before and after the point
    long long exponent = 0;             // of the first significant digit
    size_t digits = 0;                  // significant ones

    // The i-th significant digit.
    char digit(size_t i) const { return i < lead_whole ? whole[first + i] : fraction[first_fraction + i - lead_whole]; }
    size_t first = 0, lead_whole = 0, first_fraction = 0;
};

// Exponents beyond this are beyond any double and any digit count either way.
constexpr long long exponent_limit = 1000000000000LL;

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
    long long exponent = 0;
    if (i < s.size()) {                 // e or E, a sign, digits
        i++;
        const bool minus = s[i] == '-';
        if (s[i] == '+' || s[i] == '-') i++;
        for (; i < s.size() && exponent < exponent_limit; i++) exponent = exponent * 10 + (s[i] - '0');
        if (minus) exponent = -exponent;
    }
    size_t first = 0;
    while (first < p.whole.size() && p.whole[first] == '0') first++;
    size_t last_fraction = p.fraction.size();
    while (last_fraction > 0 && p.fraction[last_fraction - 1] == '0') last_fraction--;
    p.fraction = p.fraction.substr(0, last_fraction);
    if (first < p.whole.size()) {
        p.first = first;
        p.lead_whole = p.whole.size() - first;
        p.exponent = static_cast<long long>(p.lead_whole) - 1 + exponent;
        size_t whole_end_digits = p.whole.size();
        if (p.fraction.empty())
            while (whole_end_digits > first && p.whole[whole_end_digits - 1] == '0') whole_end_digits--;
        p.lead_whole = whole_end_digits - first;
        p.digits = p.lead_whole + p.fraction.size();
    } else {
        size_t f = 0;
        while (f < p.fraction.size() && p.fraction[f] == '0') f++;
        if (f == p.fraction.size()) return decimal_parts{};      // zero, of either sign
        p.first_fraction = f;
        p.exponent = -static_cast<long long>(f) - 1 + exponent;
        p.digits = p.fraction.size() - f;
    }
    return p;
}

// The magnitudes of two nonzero decimals ordered.
int compare_magnitudes(const decimal_parts &a, const decimal_parts &b) {
    if (a.exponent != b.exponent) return a.exponent < b.exponent ? -1 : 1;
    for (size_t i = 0; i < a.digits && i < b.digits; i++)
        if (a.digit(i) != b.digit(i)) return a.digit(i) < b.digit(i) ? -1 : 1;
    return a.digits == b.digits ? 0 : a.digits < b.digits ? -1 : 1;
}

// Doubles order decimals of this many significant digits exactly.
constexpr size_t exact_digits = 15;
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
    if (!text.empty() && text.size() <= exact_digits) {    // the common case: a plain count, exact in a double
        uint64_t n = 0;
        size_t i = 0;
        for (; i < text.size() && is_digit(text[i]); i++) n = n * 10 + static_cast<uint64_t>(text[i] - '0');
        if (i == text.size()) {
            *value = static_cast<double>(n);
            if (exact) *exact = true;
            return true;
        }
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
    if (error == std::errc::result_out_of_range)
        v = overflows(s) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (error != std::errc{} || end != s.data() + s.size())
        return false;
    *value = negative ? -v : v;
    if (exact) {
        const decimal_parts p = parts_of(text);
        *exact = p.digits <= exact_digits && p.exponent < exact_exponent && p.exponent > -exact_exponent;
    }
    return true;
}

}  // namespace cli
