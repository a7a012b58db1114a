// Counting stand-ins for the C library's allocation functions; each passes
// the request on unchanged.

#include "bench/heap_count.h"

#include <atomic>
#include <cstddef>

extern "C" {
// The replacements below forward to these C library entry points, because calling malloc by its
// public name would recurse.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
}

namespace {

// Constant-initialized, so allocations made before other static constructors run are counted too.
std::atomic<uint64_t> allocations{0};

void count() { allocations.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

extern "C" {

void *malloc(size_t size) {
    count();
    return __libc_malloc(size);
}

// The parameter is count_of because one named count would hide the function called here.
void *calloc(size_t count_of, size_t size) {
    count();
    return __libc_calloc(count_of, size);
}

void *realloc(void *block, size_t size) {
    count();
    return __libc_realloc(block, size);
}

void *aligned_alloc(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}

void *memalign(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}

// Failure is reported by the return value, and *out is then left untouched.
int posix_memalign(void **out, size_t alignment, size_t size) {
    count();
    void *block = __libc_memalign(alignment, size);
    if (!block) return 12;              // ENOMEM
    *out = block;
    return 0;
}

}  // extern "C"

// Requests only ever add to this total, so callers subtract two readings.
uint64_t bench::heap_allocations() { return allocations.load(std::memory_order_relaxed); }
