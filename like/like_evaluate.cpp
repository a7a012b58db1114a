// LIKE evaluation: the modes, the pattern cache and error reporting.
//
// A cache slot holds a like_pattern between calls. A record is reused
// without reading the pattern when it holds a compiled pattern and was
// compiled with the escape byte the request gives; otherwise the pattern
// is compiled again in the record. Every block a call takes is released
// before it returns, except what the slot keeps.

#include "like/like.h"
#include "like/like_modes.h"

#include "shell/host_services.h"
#include "shell/module_entries.h"

namespace {

[[gnu::cold, gnu::noinline]] int32_t like_report_error(like_request *request, int32_t status) {
    if (like_row_of(request->mode).error == like_error_goes::to_status) {
        request->status = status;
    } else {
        host_set_status(0, status);
        host_message(nullptr, RZ_MESSAGE_GROUP, RZ_MESSAGE_LIKE_ESCAPE);
    }
    return 0;
}

// A record without nodes holds a compiled pattern only when the pattern
// it last converted was empty; a fresh record, or one after a transient
// or failed compile, holds none.
inline bool holds_compiled_pattern(const like_pattern *record) {
    return record->segments || (record->pattern_text.units && record->pattern_text.length == 0);
}

inline uint8_t given_escape_byte(const like_request *request) {
    // An empty escape text has no first byte to read; it fails either way.
    if (!request->escape || request->escape_length <= 0) return 0;
    return static_cast<uint8_t>(request->escape[0]);
}

[[gnu::always_inline]] inline bool reusable(const like_pattern *record,
                                            const like_request *request) {
    if (!record || !holds_compiled_pattern(record)) return false;
    const uint8_t cached = record->segments ? record->segments->escape_byte : 0;
    return cached == given_escape_byte(request);
}

// Converts the escape text into the record's work buffer; false when it is
// not exactly one unit.
bool convert_escape(const like_request *request, like_pattern *record, uint16_t *unit) {
    if (like_convert_escape(request, record) != 1) return false;
    *unit = record->subject_text.units[0];
    return true;
}

// Compiles the request's pattern into the record, then matches when the
// row says so (else answers 1) and keeps the nodes when it says so.
int32_t compile_and_match(like_request *request, like_pattern *record,
                          const like_mode_row &row) {
    memory_pool *pool = request->pool;
    const bool has_escape = request->escape != nullptr;
    uint16_t escape_unit = 0;
    if (has_escape && !convert_escape(request, record, &escape_unit))
        return like_report_error(request, RZ_STATUS_ESCAPE_LENGTH);

    like_convert_subject(request, record);
    // No kept node may point into a pattern text that is converted anew.
    like_release_segments(pool, &record->segments);
    like_convert_pattern(request, record);

    like_segment_list list;
    const int32_t status = like_compile(pool, record->pattern_text.units,
                                        record->pattern_text.length, has_escape, escape_unit,
                                        &list);
    if (status != 0) return like_report_error(request, status);

    int32_t result = 1;
    if (row.match)
        result = like_match(list.first, record->subject_text.units, record->subject_text.length);
    if (row.keep)
        record->segments = list.first;
    else
        like_release_segments(pool, &list.first);
    return result;
}

// Without a slot the call works in a slot and record of its own and keeps
// nothing, whatever the mode.
int32_t compile_without_slot(like_request *request, const like_mode_row &given) {
    memory_pool *pool = request->pool;
    const like_mode_row &transient = like_mode_rows[LIKE_MODE_TRANSIENT];
    const like_mode_row row = {transient.reuse, transient.release, transient.compile,
                               given.match, transient.keep, given.error};
    auto *temporary_slot = static_cast<void **>(
        like_allocate(pool, sizeof(void *), RZ_FATAL_NO_MEMORY));
    like_pattern *record = like_create_pattern(pool, temporary_slot);
    const int32_t result = compile_and_match(request, record, row);
    like_free_pattern(pool, record);
    like_release(pool, temporary_slot);
    return result;
}

// Every call that is not a reusing one.
__attribute__((noinline)) int32_t evaluate_uncached(like_request *request) {
    const like_mode_row &row = like_row_of(request->mode);
    void **slot = request->cache_slot;
    if (!slot && !row.compile) return 0;    // nothing to release or compile: status unwritten
    request->status = 0;
    if (!slot) return compile_without_slot(request, row);

    memory_pool *pool = request->pool;
    if (row.release && *slot) {
        like_free_pattern(pool, static_cast<like_pattern *>(*slot));
        *slot = nullptr;
    }
    if (!row.compile) return 0;
    return compile_and_match(request, like_create_pattern(pool, slot), row);
}

// Reusing the record: the subject converted into its work buffer and
// matched against the kept nodes.
[[gnu::always_inline]] inline int32_t match_kept(like_request *request, like_pattern *record) {
    like_convert_subject(request, record);
    return like_match(record->segments, record->subject_text.units, record->subject_text.length);
}

// The same for a record that holds nodes, which the reuse test in front
// has seen; converting into the record's work buffer leaves them alone.
[[gnu::always_inline]] inline int32_t match_kept_nodes(like_request *request, like_pattern *record) {
    like_convert_subject(request, record);
    like_segment *first = record->segments;
    if (!first) __builtin_unreachable();
    return like_match_nodes(first, record->subject_text.units, record->subject_text.length);
}

// First the escape text, which must still convert to one unit. Its length
// is kept in the buffer only when that fails: otherwise the subject's
// overwrites it at once.
template <bool has_nodes>
[[gnu::always_inline]] inline int32_t reuse_after_escape(like_request *request, like_pattern *record) {
    const int32_t units = like_widen_escape(request, record);
    if (units != 1) [[unlikely]] {
        record->subject_text.length = units;
        return like_report_error(request, RZ_STATUS_ESCAPE_LENGTH);
    }
    if constexpr (has_nodes) return match_kept_nodes(request, record);
    return match_kept(request, record);
}

// The reuse test's every case, for what the short test in like_evaluate
// leaves: a record without nodes, an escape text that is empty or whose
// first byte is zero, and the other reusing modes.
[[gnu::noinline]] int32_t evaluate_reusing_mode(like_request *request, like_pattern *record) {
    if (!reusable(record, request)) return evaluate_uncached(request);
    request->status = 0;
    if (request->escape) return reuse_after_escape<false>(request, record);
    return match_kept(request, record);
}

// Modes other than 1: reused as mode 1 is, or never.
[[gnu::noinline]] int32_t evaluate_other_mode(like_request *request, like_pattern *record) {
    if (!like_mode_reuses(request->mode)) return evaluate_uncached(request);
    return evaluate_reusing_mode(request, record);
}

}  // namespace

// The reusing call is the common one (a pattern compiled once, matched
// against many subjects), so it is tested first, in the order that decides
// the common case soonest: a slot in mode 1 whose record holds nodes
// compiled with the escape byte given. Every other case goes to the whole
// reuse test or to a compile, out of line. The reusing call itself is
// inline here: the saved registers it needs then cost one frame, which
// the other cases share.
int32_t like_evaluate(like_request *request) {
    void **slot = request->cache_slot;
    if (!slot) [[unlikely]] return evaluate_uncached(request);
    auto *record = static_cast<like_pattern *>(*slot);
    if (request->mode != LIKE_MODE_CACHED) [[unlikely]] return evaluate_other_mode(request, record);
    if (!record) [[unlikely]] return evaluate_uncached(request);
    const like_segment *first = record->segments;
    if (!first) [[unlikely]] return evaluate_reusing_mode(request, record);
    const char *escape = request->escape;
    if (!escape) {
        if (first->escape_byte != 0) [[unlikely]] return evaluate_uncached(request);
        request->status = 0;
        return match_kept_nodes(request, record);
    }
    if (request->escape_length <= 0 || static_cast<uint8_t>(escape[0]) != first->escape_byte) [[unlikely]]
        return evaluate_reusing_mode(request, record);
    request->status = 0;
    return reuse_after_escape<true>(request, record);
}

int32_t like_evaluate_args(const char *subject, int32_t subject_length, const char *pattern,
                           int32_t pattern_length, int32_t mode, void **cache_slot,
                           const char *escape) {
    like_request request = {};
    request.pool = ruraziz_host_vector->like_pool;
    request.subject = subject;
    request.subject_length = subject_length;
    request.pattern = pattern;
    request.pattern_length = pattern_length;
    request.escape = escape;
    request.escape_length = escape ? 1 : 0;
    request.mode = mode;
    request.cache_slot = cache_slot;
    return like_evaluate(&request);
}
