// The one rule for when a text is a number, shared by fields and constants.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

// A text is a number when, after trimming blanks (spaces and tabs) on both
// sides, it is a decimal number: an optional sign, digits with at most one
// point (at least one digit), then optionally e or E, a sign and digits.
// Nothing else is: "nan", "inf" and "0x1F" are texts. Locale-free.
//
// *value is the nearest double (an infinity or zero beyond its range).
// *exact (when given) tells whether doubles alone order the number right
// against any other exact one: at most 15 significant digits and well
// inside the double's range, where two different decimals never round to
// the same double. Others are compared by compare_decimals.
bool parse_decimal(std::string_view text, double *value, bool *exact = nullptr);

// Doubles order decimals of this many significant digits exactly.
inline constexpr size_t exact_digits = 15;

// Whether v is a whole number that a double holds apart from its
// neighbours (below 2^53 in magnitude), in *out as 64 bits.
inline bool whole_double(double v, long long *out) {
    constexpr double limit = 9007199254740992.0;    // 2^53
    if (!(v > -limit && v < limit)) return false;
    *out = static_cast<long long>(v);
    return static_cast<double>(*out) == v;
}

// A number of the plainest forms, at most exact_digits digits (exact in a
// double and in 64 bits), without a sign or with '-', in *value; false for
// any other text, numbers among them, which parse_decimal reads. Inline: it
// is the common field's whole reading.
inline bool plain_unsigned(std::string_view text, uint64_t *value) {
    if (text.empty() || text.size() > exact_digits) return false;
    uint64_t n = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) n = n * 10 + static_cast<uint64_t>(text[i] - '0');
    *value = n;
    return i == text.size();
}

inline bool plain_integer(std::string_view text, long long *value) {
    const bool negative = !text.empty() && text.front() == '-';
    uint64_t n = 0;
    if (!plain_unsigned(negative ? text.substr(1) : text, &n)) return false;
    *value = negative ? -static_cast<long long>(n) : static_cast<long long>(n);
    return true;
}

// Orders two texts that parse_decimal takes, exactly, at any number of
// digits and any exponent (1e999999999999999999999 is more than
// 1e999999999999999999998): -1, 0 or 1. 1.50 equals 1.5 and -0 equals 0.
int compare_decimals(std::string_view a, std::string_view b);

// Integers of any size without sign, as decimal digits, most significant
// first and no leading zeros (zero is the empty text).
int compare_unsigned(std::string_view a, std::string_view b);      // -1, 0 or 1
std::string unsigned_sum(std::string_view a, std::string_view b);
std::string unsigned_difference(std::string_view larger, std::string_view smaller);   // larger - smaller

}  // namespace cli
