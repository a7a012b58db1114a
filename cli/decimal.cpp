#include "cli/decimal.h"

#include "cli/number.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <vector>

namespace cli {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Trailing zeros into the exponent, leading ones dropped; zero made canonical.
void normalize(decimal *d) {
    const size_t first = d->digits.find_first_not_of('0');
    if (first == std::string::npos) {
        *d = decimal{};
        return;
    }
    d->digits.erase(0, first);
    const size_t last = d->digits.find_last_not_of('0');
    d->exponent += static_cast<long long>(d->digits.size() - last - 1);
    d->digits.resize(last + 1);
}

decimal_status checked(decimal *d) {
    normalize(d);
    if (d->digits.size() > max_digits || d->exponent > max_exponent || d->exponent < -max_exponent)
        return decimal_status::too_large;
    return decimal_status::ok;
}

// digits followed by zeros zeros, when that stays within max_digits.
bool widened(const std::string &digits, long long zeros, std::string *out) {
    if (zeros < 0 || static_cast<unsigned long long>(zeros) + digits.size() > max_digits) return false;
    *out = digits;
    out->append(static_cast<size_t>(zeros), '0');
    return true;
}

// a and b as integers of one power of ten, the lower of theirs.
bool aligned(const decimal &a, const decimal &b, std::string *x, std::string *y, long long *exponent) {
    *exponent = std::min(a.exponent, b.exponent);
    return widened(a.digits, a.exponent - *exponent, x) && widened(b.digits, b.exponent - *exponent, y);
}

// Base 10^9 limbs, least significant first.
std::vector<uint32_t> limbs_of(std::string_view digits) {
    std::vector<uint32_t> limbs;
    for (size_t end = digits.size(); end > 0; end = end > 9 ? end - 9 : 0) {
        const size_t begin = end > 9 ? end - 9 : 0;
        uint32_t limb = 0;
        for (size_t i = begin; i < end; i++) limb = limb * 10 + static_cast<uint32_t>(digits[i] - '0');
        limbs.push_back(limb);
    }
    return limbs;
}

std::string digits_of(const std::vector<uint32_t> &limbs) {
    std::string out;
    for (size_t i = limbs.size(); i-- > 0;) {
        std::string limb = std::to_string(limbs[i]);
        if (!out.empty()) out.append(9 - limb.size(), '0');
        out += limb;
    }
    return out;
}

std::string unsigned_product(std::string_view a, std::string_view b) {
    const std::vector<uint32_t> x = limbs_of(a), y = limbs_of(b);
    std::vector<uint64_t> sums(x.size() + y.size() + 1, 0);
    std::vector<uint32_t> out(sums.size(), 0);
    for (size_t i = 0; i < x.size(); i++) {
        uint64_t carry = 0;
        for (size_t j = 0; j < y.size(); j++) {
            const uint64_t t = static_cast<uint64_t>(x[i]) * y[j] + out[i + j] + carry;
            out[i + j] = static_cast<uint32_t>(t % 1000000000);
            carry = t / 1000000000;
        }
        for (size_t k = i + y.size(); carry; k++) {
            const uint64_t t = out[k] + carry;
            out[k] = static_cast<uint32_t>(t % 1000000000);
            carry = t / 1000000000;
        }
    }
    while (out.size() > 1 && out.back() == 0) out.pop_back();
    return digits_of(out);
}

// Long division of integers of any size: the quotient's digits (leading
// zeros kept off) and the remainder's; divisor not zero.
void unsigned_divide(std::string_view dividend, std::string_view divisor, std::string *quotient, std::string *rest) {
    quotient->clear();
    rest->clear();
    if (divisor.size() <= 18) {         // the usual divisor: short division in 64 bits
        uint64_t d = 0, r = 0;
        for (const char c : divisor) d = d * 10 + static_cast<uint64_t>(c - '0');
        for (const char c : dividend) {
            r = r * 10 + static_cast<uint64_t>(c - '0');      // below 10^19: r < d < 10^18
            if (!quotient->empty() || r >= d) *quotient += static_cast<char>('0' + r / d);
            r %= d;
        }
        if (r) *rest = std::to_string(r);
        return;
    }
    for (const char c : dividend) {
        if (!rest->empty() || c != '0') *rest += c;
        char digit = '0';
        while (compare_unsigned(*rest, divisor) >= 0) {
            *rest = unsigned_difference(*rest, divisor);
            digit++;
        }
        if (!quotient->empty() || digit != '0') *quotient += digit;
    }
}

// digits rounded, half away from zero, to their first keep digits;
// *exponent grows by the digits dropped.
std::string rounded(const std::string &digits, size_t keep, long long *exponent) {
    if (digits.size() <= keep) return digits;
    *exponent += static_cast<long long>(digits.size() - keep);
    const std::string kept = digits.substr(0, keep);
    return digits[keep] >= '5' ? unsigned_sum(kept, "1") : kept;
}

}  // namespace

decimal_status read_decimal(std::string_view text, decimal *out) {
    double ignored = 0;
    if (!parse_decimal(text, &ignored)) return decimal_status::not_a_number;
    *out = decimal{};
    size_t i = text.find_first_not_of(" \t");
    if (text[i] == '+' || text[i] == '-') out->negative = text[i++] == '-';
    long long fraction = 0;
    bool point = false;
    for (; i < text.size() && (is_digit(text[i]) || text[i] == '.'); i++) {
        if (text[i] == '.') {
            point = true;
            continue;
        }
        if (out->digits.empty() && text[i] == '0') {
            fraction += point;          // a leading zero only moves the point
            continue;
        }
        if (out->digits.size() >= max_digits) return decimal_status::too_large;
        out->digits += text[i];
        fraction += point;
    }
    if (out->digits.empty()) {          // zero, at any exponent
        *out = decimal{};
        return decimal_status::ok;
    }
    long long written = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        const bool minus = text[++i] == '-';
        if (text[i] == '+' || text[i] == '-') i++;
        for (; i < text.size() && is_digit(text[i]); i++) {
            if (written > max_exponent) return decimal_status::too_large;
            written = written * 10 + (text[i] - '0');
        }
        if (minus) written = -written;
    }
    out->exponent = written - fraction;
    return checked(out);
}

std::string decimal_text(const decimal &d) {
    if (d.digits.empty()) return "0";
    std::string out = d.negative ? "-" : "";
    out += d.digits;
    if (d.exponent != 0) out.append(1, 'e').append(std::to_string(d.exponent));
    return out;
}

decimal_status add(const decimal &a, const decimal &b, decimal *out) {
    if (a.digits.empty() || b.digits.empty()) {
        *out = a.digits.empty() ? b : a;
        return decimal_status::ok;
    }
    std::string x, y;
    long long exponent = 0;
    if (!aligned(a, b, &x, &y, &exponent)) return decimal_status::too_large;
    *out = decimal{};
    out->exponent = exponent;
    if (a.negative == b.negative) {
        out->negative = a.negative;
        out->digits = unsigned_sum(x, y);
    } else {
        const int c = compare_unsigned(x, y);
        out->negative = c > 0 ? a.negative : b.negative;
        out->digits = c > 0 ? unsigned_difference(x, y) : unsigned_difference(y, x);
    }
    return checked(out);
}

decimal_status subtract(const decimal &a, decimal b, decimal *out) {
    b.negative = !b.negative && !b.digits.empty();
    return add(a, b, out);
}

decimal_status multiply(const decimal &a, const decimal &b, decimal *out) {
    *out = decimal{};
    if (a.digits.empty() || b.digits.empty()) return decimal_status::ok;
    out->negative = a.negative != b.negative;
    out->digits = unsigned_product(a.digits, b.digits);
    out->exponent = a.exponent + b.exponent;
    return checked(out);
}

decimal_status divide(const decimal &a, const decimal &b, decimal *out) {
    if (b.digits.empty()) return decimal_status::division_by_zero;
    *out = decimal{};
    if (a.digits.empty()) return decimal_status::ok;
    const size_t keep = std::max({quotient_digits, a.digits.size(), b.digits.size()});
    // Enough zeros after the dividend that the quotient has a digit past those kept.
    const long long zeros = std::max<long long>(0, static_cast<long long>(keep + 1 + b.digits.size() - a.digits.size()));
    std::string dividend, quotient, rest;
    if (!widened(a.digits, zeros, &dividend)) return decimal_status::too_large;
    unsigned_divide(dividend, b.digits, &quotient, &rest);
    out->negative = a.negative != b.negative;
    out->exponent = a.exponent - b.exponent - zeros;
    out->digits = rounded(quotient, keep, &out->exponent);
    return checked(out);
}

decimal_status remainder(const decimal &a, const decimal &b, decimal *out) {
    if (b.digits.empty()) return decimal_status::division_by_zero;
    std::string x, y, quotient;
    long long exponent = 0;
    if (!aligned(a, b, &x, &y, &exponent)) return decimal_status::too_large;
    *out = decimal{};
    unsigned_divide(x, y, &quotient, &out->digits);
    out->negative = a.negative;
    out->exponent = exponent;
    return checked(out);
}

decimal_status round_to(const decimal &a, long long places, decimal *out) {
    *out = a;
    const long long unit = -std::clamp(places, -max_exponent, max_exponent);   // the power of ten kept last
    if (a.exponent >= unit) return decimal_status::ok;
    const long long dropped = unit - a.exponent;
    if (dropped > static_cast<long long>(a.digits.size())) {
        *out = decimal{};
        return decimal_status::ok;
    }
    // A leading zero lets the first digit itself round up (0.6 to 1).
    out->digits = rounded(std::string(1, '0').append(a.digits), a.digits.size() + 1 - static_cast<size_t>(dropped), &out->exponent);
    return checked(out);
}

void integer_quotient(long long a, long long b, std::string *text) {
    const uint64_t divisor = static_cast<uint64_t>(b < 0 ? -b : b);
    uint64_t rest = static_cast<uint64_t>(a < 0 ? -a : a);
    // The whole part's digits, then a digit of the fraction at a time (rest
    // stays below the divisor, so rest * 10 fits), one past those kept.
    char digits[quotient_digits + 24];
    size_t count = 0;
    long long exponent = 0;
    if (const uint64_t whole = rest / divisor; whole) count = static_cast<size_t>(std::to_chars(digits, digits + 20, whole).ptr - digits);
    for (rest %= divisor; rest && count <= quotient_digits; exponent--) {
        rest *= 10;
        const char digit = static_cast<char>('0' + rest / divisor);
        rest %= divisor;
        if (count || digit != '0') digits[count++] = digit;
    }
    if (count > quotient_digits) {          // rounded half away from zero at the last kept digit
        const bool up = digits[--count] >= '5';
        exponent++;
        size_t i = count;
        for (; up && i > 0 && digits[i - 1] == '9'; i--) digits[i - 1] = '0';
        if (up && i == 0) {
            std::memmove(digits + 1, digits, count);
            digits[0] = '1';
            count++;
        } else if (up) {
            digits[i - 1]++;
        }
    }
    for (; count > 1 && digits[count - 1] == '0'; count--) exponent++;
    text->clear();
    if (!count) text->push_back('0');
    if (count && (a < 0) != (b < 0)) text->push_back('-');
    text->append(digits, count);
    if (!count || !exponent) return;
    char power[24];
    text->push_back('e');
    text->append(power, std::to_chars(power, power + sizeof power, exponent).ptr);
}

const char *decimal_message(decimal_status s) {
    switch (s) {
    case decimal_status::ok: return "";
    case decimal_status::not_a_number: return "not a number";
    case decimal_status::too_large: return "a number of more than 100000 digits, or beyond 10^1000000000000000, in arithmetic";
    case decimal_status::division_by_zero: return "division by zero";
    }
    return "";
}

}  // namespace cli
