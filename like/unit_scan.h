// Finding one UTF-16 unit in a subject: the matcher's inner loop. Eight
// units at a time with the machine's vector unit (SSE2 on x86-64, NEON on
// AArch64), or one at a time where there is none or when
// RURAZIZ_PORTABLE_SIMD asks for the plain path (a test builds both).
#pragma once

#include <stdint.h>

#if !defined(RURAZIZ_PORTABLE_SIMD) && defined(__SSE2__)
#include <emmintrin.h>
#define RURAZIZ_UNIT_SCAN_PATH "sse2"
#elif !defined(RURAZIZ_PORTABLE_SIMD) && defined(__ARM_NEON)
#include <arm_neon.h>
#define RURAZIZ_UNIT_SCAN_PATH "neon"
#else
#define RURAZIZ_UNIT_SCAN_PATH "portable"
#endif

namespace like_scan {

inline constexpr const char *path = RURAZIZ_UNIT_SCAN_PATH;
inline constexpr int32_t units_per_vector = 8;  // 16-bit units in a 128-bit register

// Index of the first unit equal to wanted in [from, end), or end.
inline int32_t find_unit(const uint16_t *s, int32_t from, int32_t end, uint16_t wanted) {
    int32_t i = from;
#if defined(__SSE2__) && !defined(RURAZIZ_PORTABLE_SIMD)
    const __m128i needle = _mm_set1_epi16(static_cast<short>(wanted));
    for (; end - i >= units_per_vector; i += units_per_vector) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        // One mask bit a byte: two a unit.
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(block, needle));
        if (mask) return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
#elif defined(__ARM_NEON) && !defined(RURAZIZ_PORTABLE_SIMD)
    const uint16x8_t needle = vdupq_n_u16(wanted);
    for (; end - i >= units_per_vector; i += units_per_vector) {
        // Each equal lane 0xFFFF, shifted right by 4 and narrowed, is byte
        // 0xFF: one byte, eight mask bits, a unit.
        const uint16x8_t equal = vceqq_u16(vld1q_u16(s + i), needle);
        const uint64_t mask = vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(equal, 4)), 0);
        if (mask) return i + __builtin_ctzll(mask) / 8;
    }
#endif
    for (; i < end; i++)
        if (s[i] == wanted) return i;
    return end;
}

}  // namespace like_scan
