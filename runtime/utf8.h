// UTF-8, decoded and encoded once for the runtime and the tool: the
// runtime's widening, the tool's expression text and the tool's input
// check all read characters through decode, each with its own policy for
// bytes that are no character.
//
// A lead byte decides the sequence's length and the range its second byte
// must lie in; that range alone keeps out the overlong forms (after E0 and
// F0), the surrogates (after ED) and what lies past U+10FFFF (after F4),
// so a text that stops early is judged on the bytes it has.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace rzh::utf8 {

inline constexpr uint32_t replacement = 0xFFFD;

// What decode gives for bytes that do not begin a valid character.
enum class invalid {
    replace,    // U+FFFD for the first byte alone (bytes 1): decoding goes on at the next
    report,     // bytes 0; bytes -1 when the text ends inside a character valid so far
};

struct decoded {
    uint32_t code_point;
    int32_t bytes;
};

// The character at p; at least one byte lies before end.
template <invalid policy = invalid::replace>
inline decoded decode(const unsigned char *p, const unsigned char *end) {
    constexpr bool replacing = policy == invalid::replace;
    constexpr decoded refused = replacing ? decoded{replacement, 1} : decoded{0, 0};
    constexpr decoded cut = replacing ? decoded{replacement, 1} : decoded{0, -1};
    const unsigned char lead = *p;
    if (lead < 0x80) return {lead, 1};
    int32_t length;
    uint32_t code_point;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return refused;
    }
    const ptrdiff_t left = end - p;
    if (replacing && left < length) return cut;
    for (int32_t i = 1; i < length; i++) {
        if (!replacing && left <= i) return cut;
        const unsigned char next = p[i];
        if (next < low || next > high) return refused;
        low = 0x80;
        high = 0xBF;
        code_point = code_point << 6 | (next & 0x3F);
    }
    return {code_point, length};
}

// Writes code_point (a scalar value: at most U+10FFFF, no surrogate) at
// out as one to four bytes; returns how many.
inline int32_t encode(uint32_t code_point, char *out) {
    if (code_point < 0x80) {
        out[0] = static_cast<char>(code_point);
        return 1;
    }
    const int32_t length = code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
    static constexpr unsigned char lead_bits[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (int32_t i = length - 1; i > 0; i--, code_point >>= 6) out[i] = static_cast<char>(0x80 | (code_point & 0x3F));
    out[0] = static_cast<char>(lead_bits[length] | code_point);
    return length;
}

}  // namespace rzh::utf8
