// Recording pools: the module's calls noted, one allocation refused on
// request, every block from a runtime pool.

#include "recorder/recorder.h"

#include <cstdlib>

namespace recorder {
namespace {

void *pool_allocate(memory_pool *object, int64_t size, uint32_t flags) {
    return pool::from(object)->allocate(size, flags);
}

void pool_release(memory_pool *object, void *block, int64_t size, uint32_t flags) {
    pool::from(object)->release(block, size, flags);
}

// Aborts on failure, so the constructor and reset() can use the result without a null check.
rzh_pool *new_blocks() {
    rzh_pool *blocks = nullptr;
    if (rzh_pool_create(&blocks) != RZH_OK) std::abort();
    return blocks;
}

}  // namespace

pool::pool() : object_{{pool_allocate, pool_release}, this}, blocks_(new_blocks()) {}

pool::~pool() { rzh_pool_destroy(blocks_); }

// The module's pointer is the address of ops. As ops is the first member of layout, that is also
// the layout's address, and owner leads back to the pool; ops must stay first.
pool *pool::from(memory_pool *object) {
    return reinterpret_cast<layout *>(object)->owner;
}

// Blocks handed out earlier are gone after this. The recording switch keeps its setting.
void pool::reset() {
    rzh_pool_destroy(blocks_);
    blocks_ = new_blocks();
    calls_.clear();
    allocations_ = releases_ = refuse_at_ = 0;
}

void *pool::allocate(int64_t size, uint32_t flags) {
    allocations_++;
    // Refuses once: refuse_allocation(2) after three allocations refuses the fifth, and the sixth
    // succeeds. The refused call is still counted and recorded, with a null block.
    const bool refused = refuse_at_ != 0 && allocations_ == refuse_at_;
    memory_pool *blocks = rzh::object_of(blocks_);
    void *block = refused ? nullptr : blocks->allocate(blocks, size, flags);
    if (recording_) calls_.push_back({true, size, flags, block});
    return block;
}

void pool::release(void *block, int64_t size, uint32_t flags) {
    releases_++;
    if (recording_) calls_.push_back({false, size, flags, block});
    memory_pool *blocks = rzh::object_of(blocks_);
    blocks->release(blocks, block, size, flags);   // aborts on a block that is not its own
}

}  // namespace recorder
