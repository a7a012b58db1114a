// The one rule for when a text is a number, shared by fields and constants.
#pragma once

#include <string_view>

namespace cli {

// A text is a number when, after trimming blanks (spaces and tabs) on both
// sides, it is a decimal number: an optional sign, digits with at most one
// point (at least one digit), then optionally e or E, a sign and digits.
// Nothing else is: "nan", "inf" and "0x1F" are texts. Values too large for
// a double become infinities and values too small become zero, so every
// number compares with every other. Locale-free.
bool parse_decimal(std::string_view text, double *value);

}  // namespace cli
