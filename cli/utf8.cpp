/*
 * Decodes UTF-8 one character at a time and classifies the resulting code points. decode_at picks
 * a table row by lead byte, gathers the continuation bytes and checks the value; every failure
 * gives the replacement character with length 1, so a scan such as characters_before resumes at
 * the next byte. same_letters compares raw bytes without decoding.
 */
#include "cli/utf8.h"

#include "cli/os.h"

namespace cli {
namespace {

struct sequence_row {
    unsigned char mask, lead;           // lead byte & mask == lead
    size_t length;
    uint32_t minimum;                   // smaller values are overlong
};

const sequence_row sequences[] = {
    {0x80, 0x00, 1, 0},
    {0xE0, 0xC0, 2, 0x80},
    {0xF0, 0xE0, 3, 0x800},
    {0xF8, 0xF0, 4, 0x10000},
};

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
    *length = 1;
    // Reads a byte unconditionally, so at must be below text.size().
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    for (const sequence_row &row : sequences) {
        if ((lead & row.mask) != row.lead) continue;
        if (at + row.length > text.size()) return replacement_character;
        uint32_t c = lead & static_cast<unsigned char>(~row.mask);
        for (size_t i = 1; i < row.length; i++) {
            const unsigned char next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return replacement_character;
            // E2 82 AC goes 0x2, 0x82, 0x20AC.
            c = c << 6 | (next & 0x3F);
        }
        // C0 80 gives 0, below its row's 0x80, so it is rejected.
        if (c < row.minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return replacement_character;
        *length = row.length;
        return c;
    }
    return replacement_character;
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
