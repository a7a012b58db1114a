#include "cli/utf8.h"

#include "cli/os.h"

namespace cli {
namespace {

struct mark_range {
    uint32_t first, last;
};

// Combining marks: part of a name after its first character.
const mark_range combining_marks[] = {
    {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F},
};

bool is_ascii_letter(uint32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

}  // namespace

uint32_t decode_at(std::string_view text, size_t at, size_t *length) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const rzh::utf8::decoded d = rzh::utf8::decode(p + at, p + text.size());
    *length = static_cast<size_t>(d.bytes);
    return d.code_point;
}

size_t characters_before(std::string_view text, size_t bytes) {
    size_t count = 0;
    // A character that straddles the limit still counts.
    for (size_t at = 0, length = 0; at < bytes && at < text.size(); at += length) {
        decode_at(text, at, &length);
        count++;
    }
    return count;
}

bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // The letter test keeps '@' (0x40) from equalling '`' (0x60), which also differ only in
        // bit 0x20.
        if (x != y && !(is_ascii_letter(x) && (x | 0x20) == (y | 0x20))) return false;
    }
    return true;
}

bool is_name_character(uint32_t c, bool first) {
    if (c < 0x80) return is_ascii_letter(c) || c == '_' || (!first && c >= '0' && c <= '9');
    // Undecodable bytes arrive as this value, so they end a name.
    if (c == replacement_character) return false;
    if (first) return os::is_letter(c);
    if (os::is_letter_or_digit(c)) return true;
    for (const mark_range &r : combining_marks)
        if (c >= r.first && c <= r.last) return true;
    return false;
}

}  // namespace cli
