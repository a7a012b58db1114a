// Shared by the fuzz targets: the module linked in and registered through
// the recording test host, and a reader that takes values off the input.
#pragma once

#include "recorder/recorder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" image_information *rid_ovad(host_vector *host, void *module_data);

inline const module_vector &fuzzed_module() {
    static const module_vector *vector = [] {
        recorder::loaded_module m;
        std::string error;
        if (!recorder::register_entry(&rid_ovad, &m, &error)) std::abort();
        return m.vector;
    }();
    recorder::the_host().reset();
    return *vector;
}

// Takes bytes, numbers and texts off the front of the fuzzer's input.
class input_reader {
public:
    input_reader(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ == end_; }
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    int32_t small(int32_t limit) { return limit > 0 ? byte() % limit : 0; }
    std::string text(size_t max) {
        const size_t n = std::min<size_t>(byte() % (max + 1), static_cast<size_t>(end_ - p_));
        std::string s(reinterpret_cast<const char *>(p_), n);
        p_ += n;
        return s;
    }

private:
    const uint8_t *p_;
    const uint8_t *end_;
};

#define FUZZ_CHECK(cond)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)
