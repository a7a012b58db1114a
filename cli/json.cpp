/*
 * Writes CSV text as JSON: a field becomes null, a bare number or a quoted string, and the string
 * writer escapes quotes, backslashes and control characters while mending bad UTF-8. Both
 * functions append to the caller's string.
 */
#include "cli/json.h"

#include "cli/utf8.h"

namespace cli {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// JSON's number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view s) {
    size_t i = 0;
    // Steps over a run of digits and tells whether there was at least one.
    const auto digits = [&] {
        const size_t from = i;
        while (i < s.size() && is_digit(s[i])) i++;
        return i > from;
    };
    if (i < s.size() && s[i] == '-') i++;
    // A leading 0 stands alone: in 007 the scan stops after the first 0, so the final length test
    // fails and the text is quoted.
    if (i < s.size() && s[i] == '0') i++;
    else if (!digits()) return false;
    if (i < s.size() && s[i] == '.' && (++i, !digits())) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        i++;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
        if (!digits()) return false;
    }
    return i == s.size();
}

}  // namespace

void append_json_string(std::string *out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    *out += '"';
    for (size_t at = 0, length = 0; at < text.size(); at += length) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        // Stays 1 for ASCII; decode_at sets it for longer sequences.
        length = 1;
        if (c == '"' || c == '\\') {
            *out += '\\';
            *out += static_cast<char>(c);
        } else if (c == '\n') {
            *out += "\\n";
        } else if (c == '\t') {
            *out += "\\t";
        } else if (c == '\r') {
            *out += "\\r";
        } else if (c < 0x20) {
            *out += "\\u00";
            *out += hex[c >> 4];
            *out += hex[c & 15];
        } else if (c < 0x80) {
            *out += static_cast<char>(c);
        } else if (decode_at(text, at, &length) == replacement_character && length == 1) {
            *out += "\xEF\xBF\xBD";
        } else {
            // A U+FFFD really present in the text is three bytes long, so it is copied here.
            out->append(text, at, length);
        }
    }
    *out += '"';
}

void append_json_value(std::string *out, std::string_view text) {
    if (text.empty()) *out += "null";
    else if (is_json_number(text)) out->append(text);
    else append_json_string(out, text);
}

}  // namespace cli
