// The floor of a reusing LIKE call: the cheapest conversion of the subject
// (one pass that finds an all-ASCII text's length, one SIMD pass that
// widens it) and the module's own matcher on the units, with nothing
// between them. A whole call through the module and the host services
// cannot cost less than this.
#pragma once

#include "bench/like_sets.h"
#include "host/reference_host.h"
#include "like/like.h"

#include <emmintrin.h>

#include <vector>

namespace bench {

// True when no byte of text[0..n) has its high bit set.
inline bool all_ascii(const char *text, int32_t n) {
    int32_t i = 0;
    for (; n - i >= 16; i += 16)
        if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i))))
            return false;
    unsigned char high = 0;
    for (; i < n; i++) high |= static_cast<unsigned char>(text[i]);
    return high < 0x80;
}

inline void widen_ascii(const char *text, int32_t n, uint16_t *units) {
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; n - i >= 16; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(units + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(units + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
    for (; i < n; i++) units[i] = static_cast<unsigned char>(text[i]);
}

// The cheapest conversion: ASCII texts by the two passes above, others by
// the host's own decoder.
inline int32_t floor_convert(const char *text, int32_t n, uint16_t *units, int32_t capacity) {
    if (all_ascii(text, n)) {
        widen_ascii(text, n, units);
        return n;
    }
    return refhost::utf8_to_units(text, n, units, capacity);
}

// Units of every subject of a set converted once, for the matcher alone.
struct converted_set {
    std::vector<uint16_t> units;
    std::vector<size_t> starts;
    std::vector<int32_t> lengths;

    explicit converted_set(const subject_set &set) {
        for (size_t i = 0; i < set.size(); i++) {
            const std::u16string u = refhost::to_units(std::string(set.view(i)));
            starts.push_back(units.size());
            lengths.push_back(static_cast<int32_t>(u.size()));
            units.insert(units.end(), u.begin(), u.end());
        }
    }
    const uint16_t *data(size_t i) const { return units.data() + starts[i]; }
};

// A buffer for one converted subject of the set.
inline std::vector<uint16_t> unit_buffer(const subject_set &set) {
    int32_t longest = 0;
    for (size_t i = 0; i < set.size(); i++) longest = std::max(longest, set.length(i));
    return std::vector<uint16_t>(static_cast<size_t>(longest) + 128);
}

// The compiled nodes a cache slot holds (the record is public).
inline like_segment *slot_segments(void *slot) {
    return static_cast<like_pattern *>(slot)->segments;
}

}  // namespace bench
