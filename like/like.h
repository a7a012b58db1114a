// The LIKE operator's internals: text conversion, the pattern compiler and
// the matcher, on the records of like_pattern.h.
#pragma once

#include <ruraziz/ruraziz.h>

#include "like/like_pattern.h"
#include "shell/host_services.h"

struct like_segment_list {
    like_segment *first;
    like_segment *last;
};

// Blocks of the LIKE operator: allocate with its flags, and on failure the
// given fatal code (which does not return); release with size -1.
void *like_allocate(memory_pool *pool, int64_t size, uint32_t fatal_code);
void like_release(memory_pool *pool, void *block);

// The pattern record's one create and one free. Creating allocates a
// zero-filled record into an empty slot and returns the slot's record;
// freeing releases its unit blocks, the record itself, then its nodes.
like_pattern *like_create_pattern(memory_pool *pool, void **slot);
void like_free_pattern(memory_pool *pool, like_pattern *record);

// Gives the buffer a block of at least needed units when its own is too
// small; out of line, since a reusing call's blocks are large enough.
void like_grow_buffer(memory_pool *pool, like_text_buffer *buffer, int64_t needed);

// The grow step for one of a record's buffers, out of line and given the
// record, so that a reusing call keeps no buffer address of its own.
template <like_text_buffer like_pattern::*buffer>
[[gnu::cold, gnu::noinline]] void like_grow_record_buffer(const like_request *request, like_pattern *record,
                                                          int32_t count) {
    like_grow_buffer(request->pool, &(record->*buffer), int64_t{count} + 1);
}

// Converts one of the request's texts (the member pair text, length) into
// one of the record's buffers, growing it when too small, and returns the
// number of units without storing it (like_convert_text stores it). The
// text, its length and the pool are read from the request where each host
// call needs them rather than held across the first, so a caller keeps
// only the request and the record in saved registers. Inline: it is most
// of a reusing call.
template <const char *like_request::*text, int32_t like_request::*length,
          like_text_buffer like_pattern::*buffer>
[[gnu::always_inline]] inline int32_t like_widen_text(const like_request *request, like_pattern *record,
                                                      int32_t kind) {
    const int32_t count = host_text_length(request->*text, request->*length);
    // A kept block of capacity at least count + 1 stays. A buffer without a
    // block has capacity 0, and a negative count compares as a large one,
    // so one unsigned test sends every other case to the grow step, which
    // keeps a block that is large enough.
    if (static_cast<uint32_t>(count) >= static_cast<uint32_t>((record->*buffer).capacity)) [[unlikely]]
        like_grow_record_buffer<buffer>(request, record, count);
    return host_text_widen(request->*text, 0, request->*length, (record->*buffer).units,
                           (record->*buffer).capacity, kind);
}

// The same, the number of units stored in the buffer and returned.
template <const char *like_request::*text, int32_t like_request::*length,
          like_text_buffer like_pattern::*buffer>
[[gnu::always_inline]] inline int32_t like_convert_text(const like_request *request, like_pattern *record,
                                                        int32_t kind) {
    (record->*buffer).length = like_widen_text<text, length, buffer>(request, record, kind);
    return (record->*buffer).length;
}

// The subject and the escape text go into the work buffer, the pattern
// into its own.
inline int32_t like_convert_subject(const like_request *request, like_pattern *record) {
    return like_convert_text<&like_request::subject, &like_request::subject_length,
                             &like_pattern::subject_text>(request, record, RZ_WIDEN_SUBJECT);
}
inline int32_t like_convert_escape(const like_request *request, like_pattern *record) {
    return like_convert_text<&like_request::escape, &like_request::escape_length,
                             &like_pattern::subject_text>(request, record, RZ_WIDEN_SUBJECT);
}
// The escape text's units, not stored: a reusing call stores them only
// when they are not one, since the subject's length overwrites them next.
inline int32_t like_widen_escape(const like_request *request, like_pattern *record) {
    return like_widen_text<&like_request::escape, &like_request::escape_length,
                           &like_pattern::subject_text>(request, record, RZ_WIDEN_SUBJECT);
}
inline int32_t like_convert_pattern(const like_request *request, like_pattern *record) {
    return like_convert_text<&like_request::pattern, &like_request::pattern_length,
                             &like_pattern::pattern_text>(request, record, RZ_WIDEN_PATTERN);
}

// Compiles units[0..length) in place (escape characters are removed).
// Returns 0 and the list, or RZ_STATUS_ESCAPE_SEQUENCE and no nodes.
int32_t like_compile(memory_pool *pool, uint16_t *units, int32_t length, bool has_escape,
                     uint16_t escape_unit, like_segment_list *list);
like_segment *like_append_segment(memory_pool *pool, like_segment_list *list);
int32_t like_delete_unit(uint16_t *units, int32_t count, int32_t index);
void like_release_segments(memory_pool *pool, like_segment **first);

bool like_all_blanks(const uint16_t *units, int32_t count);

// Every unit buffer holds at least this many units, so the matcher may
// read the first like_units_read_ahead units of a converted subject (and
// of a pattern) whatever their lengths: a short subject costs no length
// test before its first unit is compared. A caller of like_match with
// units of its own gives it as many readable units.
inline constexpr int32_t like_minimum_capacity = 128;
inline constexpr int32_t like_units_read_ahead = 4;
// Literals of at most this many units are compared unit by unit, longer
// ones by the memory compare.
inline constexpr int32_t like_short_literal = 8;
static_assert(like_minimum_capacity >= like_units_read_ahead, "the matcher reads ahead within a block");

// The matcher's bodies (like_match.cpp): from a pattern's leading literal
// run (whose first unit the subject's first unit equals), from a pattern
// led by anything else, and from any node at pos on. The first two go by
// the list's shape, which the compiler keeps in the first node.
int32_t like_match_leading_literal(like_segment *first, const uint16_t *subject, int32_t length);
int32_t like_match_after_percent(like_segment *first, const uint16_t *subject, int32_t length);
int32_t like_match_from(like_segment *node, const uint16_t *subject, int32_t length, int32_t pos);

// Units 0 to 3 of a text as one word, read whole: the matcher's texts are
// buffers of at least that many units (like_units_read_ahead).
[[gnu::always_inline]] inline uint64_t like_first_units(const uint16_t *units) {
    uint64_t word;
    __builtin_memcpy(&word, units, sizeof word);
    return word;
}
static_assert(like_units_read_ahead * sizeof(uint16_t) == sizeof(uint64_t), "four units a word");
// The bits of a word's first n units (every target is little-endian).
inline constexpr uint64_t like_unit_masks[like_units_read_ahead + 1] = {
    0, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFF, ~uint64_t{0}};

// 'abc%' (LIKE_LEAD_PREFIX): the run stands at 0 or the answer is 0; the
// rest matches anything.
[[gnu::always_inline]] inline int32_t like_match_prefix(const like_segment *first, const uint16_t *subject,
                                                        int32_t length) {
    const int32_t count = first->count;
    if (count > length) return 0;
    return ((like_first_units(subject) ^ like_first_units(first->literal)) & like_unit_masks[count]) == 0;
}

// Whether the subject matches a list that has nodes. Its first step is
// here, inline, since for a prefix pattern most rows end in it: a leading
// literal run has one placement, so when its first unit is not the
// subject's the answer is 0 before the matcher saves a register, and a
// short prefix pattern is answered here too. The unit
// is read even from an empty subject (see like_units_read_ahead): the run
// then does not fit, which the body finds.
[[gnu::always_inline]] inline int32_t like_match_nodes(like_segment *first, const uint16_t *subject,
                                                       int32_t length) {
    if (first->kind != LIKE_LITERAL_RUN) return like_match_after_percent(first, subject, length);
    if (subject[0] != first->first_unit) return 0;
    if (first->lead == LIKE_LEAD_PREFIX) return like_match_prefix(first, subject, length);
    return like_match_leading_literal(first, subject, length);
}

// Whether the subject matches the compiled list (null: the empty pattern).
[[gnu::always_inline]] inline int32_t like_match(like_segment *first, const uint16_t *subject,
                                                 int32_t length) {
    if (!first) return like_all_blanks(subject, length);
    return like_match_nodes(first, subject, length);
}
