// The floor of a reusing LIKE call: the cheapest conversion of the subject
// (one pass that finds its length, one SIMD pass that widens it) and the
// module's own matcher on the units, with nothing between them. A whole
// call through the module and the host services cannot cost less.
#pragma once

#include "bench/like_sets.h"
#include "runtime/runtime.h"
#include "like/like.h"

#include <vector>

namespace bench {

// The cheapest conversion there is: the host's own two passes (the count,
// then the widening into units), called directly, without the entries,
// the service wrappers or the module between them. A faster conversion
// would belong in the host, so the floor moves with it.
inline int32_t floor_convert(const char *text, int32_t n, uint16_t *units, int32_t capacity) {
    const int32_t count = rzh::utf8_unit_count(text, n);
    const int32_t written = rzh::utf8_to_units(text, n, units, capacity);
    return count < written ? count : written;
}

// Units of every subject of a set converted once, for the matcher alone,
// one after another (so each has the next one's units to read ahead into).
struct converted_set {
    std::vector<uint16_t> units;
    std::vector<size_t> starts;
    std::vector<int32_t> lengths;

    explicit converted_set(const subject_set &set) {
        for (size_t i = 0; i < set.size(); i++) {
            const std::u16string u = rzh::to_units(std::string(set.view(i)));
            starts.push_back(units.size());
            lengths.push_back(static_cast<int32_t>(u.size()));
            units.insert(units.end(), u.begin(), u.end());
        }
        units.resize(units.size() + like_units_read_ahead);    // the matcher may read that far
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
