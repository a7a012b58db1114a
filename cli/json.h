// JSON Lines output: one object a row, keyed by the header's names.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// Appends text as a JSON string, quoted; bytes that are not UTF-8 become
// U+FFFD.
void append_json_string(std::string *out, std::string_view text);

// Appends a field's value: null when empty (NULL), the text itself when it
// is a JSON number as written (-1.5e3, not 007 or +7), else a string.
void append_json_value(std::string *out, std::string_view text);

}  // namespace cli
