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

}  // namespace

bool parse_decimal(std::string_view text, double *value) {
    if (!text.empty() && text.size() <= 15) {    // the common case: a plain count, exact in a double
        uint64_t n = 0;
        size_t i = 0;
        for (; i < text.size() && is_digit(text[i]); i++) n = n * 10 + static_cast<uint64_t>(text[i] - '0');
        if (i == text.size()) {
            *value = static_cast<double>(n);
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
    return true;
}

}  // namespace cli
