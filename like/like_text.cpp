// Blocks of the LIKE operator: the pattern record and its unit buffers.

#include "like/like.h"

#include "shell/host_services.h"

namespace {

// Capacity is kept in an int32_t, so this bound lets like_grow_buffer narrow its 64-bit size
// without loss.
constexpr int64_t maximum_capacity = INT32_MAX;

}  // namespace

void *like_allocate(memory_pool *pool, int64_t size, uint32_t fatal_code) {
    void *block = pool->allocate(pool, size, RZ_ALLOCATE_LIKE_FLAGS);
    if (!block) host_fatal_error(1, fatal_code);
    return block;
}

void like_release(memory_pool *pool, void *block) {
    pool->release(pool, block, -1, RZ_RELEASE_FLAGS);
}

// A record already in the slot comes back as it stands, with its buffers and nodes; only an empty
// slot gets a new one.
like_pattern *like_create_pattern(memory_pool *pool, void **slot) {
    if (!*slot) *slot = like_allocate(pool, sizeof(like_pattern), RZ_FATAL_NO_MEMORY);
    return static_cast<like_pattern *>(*slot);
}

// The caller's slot is not cleared here; left as it is, like_create_pattern would hand out the
// released record.
void like_free_pattern(memory_pool *pool, like_pattern *record) {
    like_segment *segments = record->segments;   // read before the record goes
    if (record->pattern_text.units) like_release(pool, record->pattern_text.units);
    if (record->subject_text.units) like_release(pool, record->subject_text.units);
    like_release(pool, record);
    like_release_segments(pool, &segments);
}

// Counts units, not bytes. Growing drops the old text instead of copying it, so call this before
// filling the buffer; length is left untouched.
void like_grow_buffer(memory_pool *pool, like_text_buffer *buffer, int64_t needed) {
    if (needed < like_minimum_capacity) needed = like_minimum_capacity;   // short texts never reallocate
    if (needed > maximum_capacity) needed = maximum_capacity;
    if (buffer->units && needed > buffer->capacity) {
        like_release(pool, buffer->units);
        buffer->units = nullptr;
        buffer->capacity = 0;           // a buffer without a block has none (like_convert_text)
    }
    if (!buffer->units) {
        // Two bytes a unit, computed in 64 bits: at the maximum capacity that is 4294967294, past
        // int32_t.
        buffer->units = static_cast<uint16_t *>(
            like_allocate(pool, 2 * needed, RZ_FATAL_NO_MEMORY));
        buffer->capacity = static_cast<int32_t>(needed);
    }
}

// A count of 0 gives true, so a pattern that ends exactly where the subject does matches.
bool like_all_blanks(const uint16_t *units, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (units[i] != ' ') return false;
    return true;
}
