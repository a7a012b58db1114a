// Text services of the runtime: its character set is UTF-8, and a
// text widens to UTF-16 code units. Each byte that does not begin a valid
// sequence becomes U+FFFD, and decoding goes on at the next byte.

#include "host/runtime.h"
#include "host/services.h"

#include <algorithm>
#include <emmintrin.h>

namespace rzh {
namespace {

constexpr uint16_t replacement = 0xFFFD;

struct decoded {
    uint32_t code_point;
    int32_t bytes;
};

// One code point at p (at least one byte left before end).
decoded decode(const unsigned char *p, const unsigned char *end) {
    const unsigned char lead = *p;
    int32_t length;
    uint32_t cp;
    uint32_t minimum;
    if (lead < 0x80) return {lead, 1};
    if (lead >= 0xC2 && lead <= 0xDF) { length = 2; cp = lead & 0x1F; minimum = 0x80; }
    else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; cp = lead & 0x0F; minimum = 0x800; }
    else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; cp = lead & 0x07; minimum = 0x10000; }
    else return {replacement, 1};
    if (end - p < length) return {replacement, 1};
    for (int32_t i = 1; i < length; i++) {
        if ((p[i] & 0xC0) != 0x80) return {replacement, 1};
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {replacement, 1};
    return {cp, length};
}

int32_t units_of(uint32_t code_point) { return code_point >= 0x10000 ? 2 : 1; }

constexpr ptrdiff_t block = 16;
constexpr uint64_t high_bit_of_each_byte = 0x8080808080808080u;

// Length of the run of ASCII bytes that starts at p: sixteen bytes at a
// time, then eight, then one.
ptrdiff_t ascii_run(const unsigned char *p, const unsigned char *end) {
    const unsigned char *start = p;
    for (; end - p >= block; p += block) {
        const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
        if (mask) return p - start + __builtin_ctz(static_cast<unsigned>(mask));
    }
    if (end - p >= 8) {
        uint64_t word;
        __builtin_memcpy(&word, p, sizeof word);
        if (const uint64_t high = word & high_bit_of_each_byte) return p - start + __builtin_ctzll(high) / 8;
        p += 8;
    }
    while (p < end && *p < 0x80) p++;
    return p - start;
}

// Widens the run of ASCII bytes at p into units, at most room of them, in
// the same pass that finds where the run ends; returns its length.
ptrdiff_t widen_ascii_run(const unsigned char *p, const unsigned char *end, uint16_t *units,
                          ptrdiff_t room) {
    const __m128i zero = _mm_setzero_si128();
    ptrdiff_t i = 0;
    const ptrdiff_t limit = std::min(end - p, room);
    for (; limit - i >= block; i += block) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(units + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(units + i + 8), _mm_unpackhi_epi8(bytes, zero));
        // Units past the run are overwritten by what follows it.
        if (const int mask = _mm_movemask_epi8(bytes)) return i + __builtin_ctz(static_cast<unsigned>(mask));
    }
    if (limit - i >= 8) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(units + i), _mm_unpacklo_epi8(bytes, zero));
        if (const int mask = _mm_movemask_epi8(bytes) & 0xFF) return i + __builtin_ctz(static_cast<unsigned>(mask));
        i += 8;
    }
    for (; i < limit && p[i] < 0x80; i++) units[i] = p[i];
    return i;
}

}  // namespace

int32_t utf8_unit_count(const char *text, int32_t byte_length) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = byte_length > 0 ? p + byte_length : p;
    int32_t count = 0;
    while (p < end) {
        const ptrdiff_t ascii = ascii_run(p, end);
        p += ascii;
        count += static_cast<int32_t>(ascii);
        if (p == end) break;
        const decoded d = decode(p, end);
        p += d.bytes;
        count += units_of(d.code_point);
    }
    return count;
}

int32_t utf8_to_units(const char *text, int32_t byte_length, uint16_t *units, int32_t capacity) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = byte_length > 0 ? p + byte_length : p;
    int32_t written = 0;
    while (p < end && written < capacity) {
        const ptrdiff_t ascii = widen_ascii_run(p, end, units + written, capacity - written);
        p += ascii;
        written += static_cast<int32_t>(ascii);
        if (p == end || written == capacity) break;
        const decoded d = decode(p, end);
        if (units_of(d.code_point) == 1) {
            units[written++] = static_cast<uint16_t>(d.code_point);
        } else {
            if (capacity - written < 2) break;   // never half a pair
            const uint32_t v = d.code_point - 0x10000;
            units[written++] = static_cast<uint16_t>(0xD800 + (v >> 10));
            units[written++] = static_cast<uint16_t>(0xDC00 + (v & 0x3FF));
        }
        p += d.bytes;
    }
    return written;
}

std::u16string to_units(const std::string &text) {
    std::u16string out(text.size() + 1, 0);
    out.resize(static_cast<size_t>(utf8_to_units(text.data(), static_cast<int32_t>(text.size()),
                                                 reinterpret_cast<uint16_t *>(out.data()),
                                                 static_cast<int32_t>(out.size()))));
    return out;
}

}  // namespace rzh

void rzh::upcase_ascii(char *bytes, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (bytes[i] >= 'a' && bytes[i] <= 'z') bytes[i] = static_cast<char>(bytes[i] - 'a' + 'A');
}

extern "C" {

int32_t rzh_service_host_text_length(const char *text, int32_t byte_length) {
    return rzh::utf8_unit_count(text, byte_length);
}

int32_t rzh_service_host_text_widen(const char *text, int32_t, int32_t byte_length, uint16_t *units,
                                    int32_t capacity, int32_t) {
    return rzh::utf8_to_units(text, byte_length, units, capacity);
}

int32_t rzh_service_host_upcase(char *bytes, int32_t count) {
    rzh::upcase_ascii(bytes, count);
    return 0;
}

}  // extern "C"
