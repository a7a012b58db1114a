// Memory pools of the reference host.

#include "host/reference_host.h"

#include <cstdlib>

namespace refhost {
namespace {

// Gives out zero-filled heap blocks and tracks the live ones. The callbacks recover the owning
// pool from the object pointer and forward to its methods. There allocate enters a block in live_,
// and release or reset frees it.
void *pool_allocate(memory_pool *object, int64_t size, uint32_t flags) {
    return pool::from(object)->allocate(size, flags);
}

void pool_release(memory_pool *object, void *block, int64_t size, uint32_t flags) {
    pool::from(object)->release(block, size, flags);
}

}  // namespace

pool::pool() : object_{{pool_allocate, pool_release}, this} {}

pool::~pool() { reset(); }

pool *pool::from(memory_pool *object) {
    // The cast relies on ops being the first member of layout.
    return reinterpret_cast<layout *>(object)->owner;
}

void pool::reset() {
    for (auto &entry : live_) std::free(entry.first);
    live_.clear();
    calls_.clear();
    live_bytes_ = allocations_ = releases_ = refuse_at_ = 0;
}

void *pool::allocate(int64_t size, uint32_t flags) {
    allocations_++;
    void *block = nullptr;
    // After 5 allocations, refuse_allocation(2) sets 7: the seventh call gets null, the eighth is
    // served.
    const bool refused = refuse_at_ != 0 && allocations_ == refuse_at_;
    // Size 0 still gets a distinct one-byte block; a negative size gets null.
    if (!refused && size >= 0) block = std::calloc(1, size > 0 ? static_cast<size_t>(size) : 1);
    if (block) {
        live_[block] = size;
        live_bytes_ += size;
    }
    if (recording_) calls_.push_back({true, size, flags, block});
    return block;
}

void pool::release(void *block, int64_t size, uint32_t flags) {
    releases_++;
    if (recording_) calls_.push_back({false, size, flags, block});
    auto it = live_.find(block);
    if (it == live_.end()) {
        // A block that is not ours is a module fault: make it loud.
        std::abort();
    }
    // Uses the size stored at allocation, so a different size argument cannot skew the total.
    live_bytes_ -= it->second;
    live_.erase(it);
    std::free(block);
}

}  // namespace refhost
