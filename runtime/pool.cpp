// Pools: zero-filled blocks from the caller's allocator (or malloc), each
// behind a header that links it into the pool's ring of live blocks; and
// the pool services the listing uses.

#include "runtime/runtime.h"
#include "runtime/services.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// An allocation takes one chunk from the pool's allocator: a header, then the zeroed payload whose
// address the caller gets. Linking and unlinking keep the ring of headers and the live counts in
// step, so a release finds the block's owner and size without a search, and destroying a pool can
// free what is still live. Pools made through the C calls skip the mutex and need one thread at a
// time; the shared kind locks around allocate and release.
void *malloc_allocate(void *, size_t size) { return std::malloc(size); }
void malloc_release(void *, void *block, size_t) { std::free(block); }

constexpr rzh_allocator malloc_allocator = {malloc_allocate, malloc_release, nullptr};

rzh_block_header *header_of(void *block) { return static_cast<rzh_block_header *>(block) - 1; }

// Limit 0 means no limit. Only payload bytes count, not headers: with limit 100 and 60 live, 40
// more fit and 41 do not.
bool within_limit(const rzh_pool *pool, int64_t size) {
    return pool->limit == 0 || pool->live_bytes + size <= pool->limit;
}

// Inserts right after the sentinel, so the newest block is first in the ring.
void link_block(rzh_pool *pool, rzh_block_header *h, size_t size) {
    h->owner = pool;
    h->size = size;
    h->previous = &pool->live;
    h->next = pool->live.next;
    pool->live.next->previous = h;
    pool->live.next = h;
    pool->live_blocks++;
    pool->live_bytes += static_cast<int64_t>(size);
}

void unlink_block(rzh_pool *pool, rzh_block_header *h) {
    h->previous->next = h->next;
    h->next->previous = h->previous;
    pool->live_blocks--;
    pool->live_bytes -= static_cast<int64_t>(h->size);
}

void *allocate_unlocked(rzh_pool *pool, int64_t size) {
    // The sign test must come before the cast to size_t, which would turn a negative size into a
    // huge one.
    if (size < 0 || !within_limit(pool, size)) return nullptr;
    const size_t total = sizeof(rzh_block_header) + static_cast<size_t>(size);
    auto *h = static_cast<rzh_block_header *>(pool->allocator.allocate(pool->allocator.user, total));
    if (!h) return nullptr;
    std::memset(h + 1, 0, static_cast<size_t>(size));
    link_block(pool, h, static_cast<size_t>(size));
    return h + 1;
}

void release_unlocked(rzh_pool *pool, void *block) {
    rzh_block_header *h = header_of(block);
    // A block that is not this pool's is a fault of the caller's (a slot
    // released through another pool than it was filled from): the block
    // cannot be given back anywhere, so the call cannot go on.
    if (h->owner != pool) [[unlikely]]
        rzh::fatal(RZH_FATAL_FOREIGN_BLOCK, RZH_ERROR_ARGUMENT,
                   "a block was released into a pool that did not give it "
                   "(was a cache slot released through another pool?)");
    unlink_block(pool, h);
    h->owner = nullptr;
    // The size handed back is header plus payload, the same total that was allocated.
    pool->allocator.release(pool->allocator.user, h, sizeof(rzh_block_header) + h->size);
}

void *pool_allocate(memory_pool *object, int64_t size, uint32_t) {
    rzh_pool *pool = rzh::pool_of(object);
    if (!pool->locked) return allocate_unlocked(pool, size);
    std::lock_guard<std::mutex> hold(pool->mutex);
    return allocate_unlocked(pool, size);
}

// The caller's size is ignored in favour of the one in the header; a null block is a no-op.
void pool_release(memory_pool *object, void *block, int64_t, uint32_t) {
    if (!block) return;
    rzh_pool *pool = rzh::pool_of(object);
    if (!pool->locked) return release_unlocked(pool, block);
    std::lock_guard<std::mutex> hold(pool->mutex);
    release_unlocked(pool, block);
}

rzh_pool *make_pool(const rzh_allocator &allocator, bool locked) {
    void *memory = allocator.allocate(allocator.user, sizeof(rzh_pool));
    if (!memory) return nullptr;
    auto *pool = new (memory) rzh_pool;
    pool->object = {pool_allocate, pool_release};
    pool->allocator = allocator;
    pool->live = {&pool->live, &pool->live, nullptr, 0};
    pool->live_blocks = pool->live_bytes = pool->limit = 0;
    pool->locked = locked;
    pool->sites = nullptr;
    return pool;
}

}  // namespace

rzh_pool *rzh::create_shared_pool() { return make_pool(malloc_allocator, true); }

rzh_pool *rzh::runtime_pool_of(memory_pool *object) {
    return object->allocate == pool_allocate ? pool_of(object) : nullptr;
}

extern "C" {

rzh_result rzh_pool_create(rzh_pool **pool) { return rzh_pool_create_with(nullptr, pool); }

rzh_result rzh_pool_create_with(const rzh_allocator *allocator, rzh_pool **pool) {
    if (!pool) return RZH_ERROR_ARGUMENT;
    *pool = nullptr;
    if (allocator && (!allocator->allocate || !allocator->release)) return RZH_ERROR_ARGUMENT;
    *pool = make_pool(allocator ? *allocator : malloc_allocator, false);
    return *pool ? RZH_OK : RZH_ERROR_NO_MEMORY;
}

void rzh_pool_destroy(rzh_pool *pool) {
    if (!pool) return;
    // The list changes only under the registry's lock, but a pool is
    // destroyed by the thread that uses it (the shared one by the module's
    // last close, after every call through it): no other can be adding.
    if (pool->sites) rzh::end_pool_sites(pool);
    while (pool->live.next != &pool->live) release_unlocked(pool, pool->live.next + 1);
    const rzh_allocator allocator = pool->allocator;
    pool->~rzh_pool();
    allocator.release(allocator.user, pool, sizeof(rzh_pool));
}

void rzh_pool_set_limit(rzh_pool *pool, int64_t limit) {
    // A limit below the current live bytes frees nothing; it only makes new allocations fail.
    if (pool) pool->limit = limit > 0 ? limit : 0;
}

int64_t rzh_pool_live_blocks(const rzh_pool *pool) { return pool ? pool->live_blocks : 0; }
int64_t rzh_pool_live_bytes(const rzh_pool *pool) { return pool ? pool->live_bytes : 0; }

int32_t rzh_service_host_pool_create(void **pool_handle, int32_t, int32_t, int32_t, void *) {
    rzh_pool *pool = nullptr;
    // On failure the caller's handle is left unwritten.
    if (rzh_pool_create(&pool) != RZH_OK) return rzh::pool_create_no_memory;
    *pool_handle = pool;
    return 0;
}

int32_t rzh_service_host_pool_destroy(void *pool_handle) {
    rzh_pool_destroy(static_cast<rzh_pool *>(pool_handle));
    return 0;
}

}  // extern "C"
