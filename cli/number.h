// The one rule for when a text is a number, shared by fields and constants.
#pragma once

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
