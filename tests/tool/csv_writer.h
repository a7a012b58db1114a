// Fields written as the tool writes them, plainly, so that a test can say
// what output to expect from rows it made up: CSV quotes a field holding
// the delimiter, a quote or a line end and doubles its quotes; TSV quotes
// nothing and escapes tab, line ends and backslash. The same quoting
// names a column in an expression ("first name").
#pragma once

#include <string>

namespace csv_writer {

// text in double quotes, each quote inside doubled.
inline std::string quoted(const std::string &text) {
    std::string out = "\"";
    for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

inline std::string csv_field(const std::string &field, char delimiter = ',') {
    const char special[] = {delimiter, '"', '\r', '\n', 0};
    return field.find_first_of(special) == std::string::npos ? field : quoted(field);
}

inline std::string tsv_field(const std::string &field) {
    std::string out;
    for (const char c : field) {
        if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

}  // namespace csv_writer
