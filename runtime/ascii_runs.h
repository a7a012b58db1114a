// Runs of ASCII bytes in a UTF-8 text: how long one is, and widening one
// to UTF-16 units in the same pass. Sixteen bytes at a time with the
// machine's vector unit (SSE2 on x86-64, NEON on AArch64) or with two
// 64-bit words where there is none or when RURAZIZ_PORTABLE_SIMD asks for
// the plain path (a test builds both); then eight, then one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algorithm>

#if !defined(RURAZIZ_PORTABLE_SIMD) && defined(__SSE2__)
#include <emmintrin.h>
#define RURAZIZ_ASCII_RUN_PATH "sse2"
#elif !defined(RURAZIZ_PORTABLE_SIMD) && defined(__ARM_NEON)
#include <arm_neon.h>
#define RURAZIZ_ASCII_RUN_PATH "neon"
#else
#define RURAZIZ_ASCII_RUN_PATH "portable"
#endif

namespace rzh::ascii {

inline constexpr const char *path = RURAZIZ_ASCII_RUN_PATH;
inline constexpr ptrdiff_t block = 16;

// Leading ASCII bytes of the eight at p (8 when all are).
inline ptrdiff_t leading_ascii_8(const unsigned char *p) {
    uint64_t word;
    __builtin_memcpy(&word, p, sizeof word);
    const uint64_t high = word & 0x8080808080808080u;
    return high ? __builtin_ctzll(high) / 8 : 8;
}

#if defined(__SSE2__) && !defined(RURAZIZ_PORTABLE_SIMD)

inline ptrdiff_t leading_ascii_16(const unsigned char *p) {
    const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    return mask ? __builtin_ctz(static_cast<unsigned>(mask)) : block;
}
inline void widen_16(const unsigned char *p, uint16_t *units) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i *>(units), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(units + 8), _mm_unpackhi_epi8(bytes, zero));
}
inline void widen_8(const unsigned char *p, uint16_t *units) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(units), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
}

#elif defined(__ARM_NEON) && !defined(RURAZIZ_PORTABLE_SIMD)

inline ptrdiff_t leading_ascii_16(const unsigned char *p) {
    const uint8x16_t high = vcltzq_s8(vreinterpretq_s8_u8(vld1q_u8(p)));
    // Narrowing by four keeps one nibble per byte, in order.
    const uint64_t mask =
        vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(high), 4)), 0);
    return mask ? __builtin_ctzll(mask) / 4 : block;
}
inline void widen_16(const unsigned char *p, uint16_t *units) {
    const uint8x16_t bytes = vld1q_u8(p);
    vst1q_u16(units, vmovl_u8(vget_low_u8(bytes)));
    vst1q_u16(units + 8, vmovl_high_u8(bytes));
}
inline void widen_8(const unsigned char *p, uint16_t *units) { vst1q_u16(units, vmovl_u8(vld1_u8(p))); }

#else

inline ptrdiff_t leading_ascii_16(const unsigned char *p) {
    const ptrdiff_t first = leading_ascii_8(p);
    return first < 8 ? first : 8 + leading_ascii_8(p + 8);
}
inline void widen_8(const unsigned char *p, uint16_t *units) {
    for (int k = 0; k < 8; k++) units[k] = p[k];
}
inline void widen_16(const unsigned char *p, uint16_t *units) {
    widen_8(p, units);
    widen_8(p + 8, units + 8);
}

#endif

// Length of the run of ASCII bytes that starts at p.
inline ptrdiff_t run_length(const unsigned char *p, const unsigned char *end) {
    const unsigned char *start = p;
    for (; end - p >= block; p += block)
        if (const ptrdiff_t n = leading_ascii_16(p); n < block) return p - start + n;
    if (end - p >= 8) {
        if (const ptrdiff_t n = leading_ascii_8(p); n < 8) return p - start + n;
        p += 8;
    }
    while (p < end && *p < 0x80) p++;
    return p - start;
}

// Widens the run of ASCII bytes at p into units, at most room of them, in
// the same pass that finds where the run ends; returns its length. Units
// past the run may be written too: what follows the run overwrites them.
inline ptrdiff_t widen_run(const unsigned char *p, const unsigned char *end, uint16_t *units,
                           ptrdiff_t room) {
    ptrdiff_t i = 0;
    const ptrdiff_t limit = std::min(end - p, room);
    for (; limit - i >= block; i += block) {
        widen_16(p + i, units + i);
        if (const ptrdiff_t n = leading_ascii_16(p + i); n < block) return i + n;
    }
    if (limit - i >= 8) {
        widen_8(p + i, units + i);
        if (const ptrdiff_t n = leading_ascii_8(p + i); n < 8) return i + n;
        i += 8;
    }
    for (; i < limit && p[i] < 0x80; i++) units[i] = p[i];
    return i;
}

}  // namespace rzh::ascii
