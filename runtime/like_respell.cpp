// A LIKE site's pattern respelled under an escape whose low byte is 0.
//
// The module keeps a compiled pattern under the low byte of its escape
// unit and reuses it for a call that gives no escape text only when that
// byte is 0. A site whose pattern is respelled under such an escape (the
// given one when its low byte is 0 already, else U+0100) therefore runs
// its rows without an escape text, and skips converting it on every row.
// The respelled pattern compiles to the same nodes: each character keeps
// its part (wildcard or literal), only the way a literal is marked
// changes. A pattern that misuses its escape, or an escape that is not one
// unit, is not respelled, so that the module reports the error itself.

#include "runtime/runtime.h"
#include "runtime/utf8.h"

namespace rzh {
namespace {

constexpr char16_t percent = u'%';
constexpr char16_t underscore = u'_';
constexpr char16_t zero_low_byte_escape = 0x0100;

bool is_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

void append_code_point(uint32_t code_point, std::string &out) {
    char bytes[4];
    out.append(bytes, static_cast<size_t>(utf8::encode(code_point, bytes)));
}

// A literal under the new escape: marked when it would otherwise be a
// wildcard or the escape itself.
void append_literal(char16_t unit, std::string &out) {
    if (unit == percent || unit == underscore || unit == zero_low_byte_escape)
        append_code_point(zero_low_byte_escape, out);
    append_code_point(unit, out);
}

std::u16string units_of(const char *text, int32_t length) {
    return to_units(length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string());
}

}  // namespace

bool respell_under_zero_low_byte(const char *pattern, int32_t pattern_length, const char *escape,
                                 int32_t escape_length, std::string &pattern_out, std::string &escape_out) {
    const std::u16string given = units_of(escape, escape_length);
    if (given.size() != 1) return false;
    const char16_t old_escape = given[0];
    if ((old_escape & 0xFF) == 0) {
        pattern_out.assign(pattern, static_cast<size_t>(pattern_length));
        escape_out.assign(escape, static_cast<size_t>(escape_length));
        return true;
    }
    const std::u16string units = units_of(pattern, pattern_length);
    std::string out;
    for (size_t i = 0; i < units.size(); i++) {
        const char16_t unit = units[i];
        if (unit == old_escape) {
            if (i + 1 == units.size()) return false;
            const char16_t escaped = units[++i];
            if (escaped != old_escape && escaped != percent && escaped != underscore) return false;
            append_literal(escaped, out);
        } else if (unit == percent || unit == underscore) {
            out += static_cast<char>(unit);
        } else if (is_surrogate(unit)) {
            // Units that came from UTF-8 hold surrogates only as whole pairs.
            append_code_point(0x10000 + ((uint32_t{unit} - 0xD800) << 10) + (units[++i] - 0xDC00u), out);
        } else {
            append_literal(unit, out);
        }
    }
    if (out.size() > static_cast<size_t>(INT32_MAX)) return false;
    pattern_out = std::move(out);
    escape_out.clear();
    append_code_point(zero_low_byte_escape, escape_out);
    return true;
}

}  // namespace rzh
