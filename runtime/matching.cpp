// The LIKE and sounds-like calls.
//
// A caller's cache slot holds the runtime's slot record, which holds the
// module's slot and the key of the escape it was compiled under. The
// runtime promises reuse only while the whole escape text stays the same
// (like_escape_key.h says why the module's own test is not enough), and
// only after a call that compiled without an error, so it asks the module
// for a fresh compile otherwise.

#include "runtime/like_escape_key.h"
#include "runtime/runtime.h"
#include "runtime/utf8.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A record no call has compiled into under its key yet, or whose last
// call failed.
constexpr uint64_t no_reuse = ~uint64_t{0};
static_assert(no_reuse != RZH_UNMATCHED_ESCAPE_KEY && no_reuse != RZH_NO_ESCAPE_KEY);

struct slot_record {
    void *pattern;                      // the module's slot
    uint64_t escape;                    // the escape's key (rzh_escape_key) while reusable, else no_reuse
};

int answer_of(int32_t value) { return value != 0 ? 1 : 0; }

bool bad_text(const char *text, int32_t length) { return length < 0 || (!text && length > 0); }

rzh_result arguments_refused() {
    return rzh::finish(RZH_ERROR_ARGUMENT, 0, "a text is null with a positive length, or a length is negative");
}

[[gnu::always_inline]] inline rzh_result row_refused(int *matched) {
    if (matched) *matched = 0;
    return arguments_refused();
}

// The code point of an escape text that is one UTF-8 character outside the
// Basic Multilingual Plane (the only characters of four bytes), else 0.
uint32_t astral_character(const char *escape, int32_t length) {
    if (!escape || length != 4) return 0;
    const auto *b = reinterpret_cast<const unsigned char *>(escape);
    const rzh::utf8::decoded d = rzh::utf8::decode<rzh::utf8::invalid::report>(b, b + length);
    return d.bytes == length ? d.code_point : 0;
}

[[gnu::cold]] rzh_result like_failed(rzh::thread_state &t, int32_t status, const char *escape,
                                     int32_t escape_length) {
    t.status = status;
    t.message = rzh::escape_error_text(status);
    const rzh_result result = rzh::result_of_status(status);
    // One such character is one character to its user but two 16-bit units
    // to the matcher, whose escape is one unit: say that, not "one character".
    const uint32_t code = status == RZ_STATUS_ESCAPE_LENGTH ? astral_character(escape, escape_length) : 0;
    if (code == 0) return result;
    char text[80];
    std::snprintf(text, sizeof text, "LIKE: the escape must be a single 16-bit unit; U+%04X takes two", code);
    return rzh::finish_copied(result, status, text);
}

// A reusing row's results when the thread does not show a success
// already: the status the module set through host_set_status, if any.
[[gnu::noinline]] rzh_result row_finished(rzh::thread_state &t, const char *escape, int32_t escape_length) {
    if (const char *reason = t.misuse) [[unlikely]] {
        t.misuse = nullptr;
        return rzh::finish(RZH_ERROR_MISUSE, 0, reason);
    }
    const int32_t status = rzh::take_module_status(t);
    if (status != 0) [[unlikely]] return like_failed(t, status, escape, escape_length);
    rzh::succeeded(t);
    return RZH_OK;
}

[[gnu::always_inline]] inline rzh_result like_result(rzh::thread_state &t, int32_t status,
                                                     const like_request &request) {
    if (status != 0) [[unlikely]] return like_failed(t, status, request.escape, request.escape_length);
    rzh::succeeded(t);
    return RZH_OK;
}

// The thread's results after a LIKE row: the request's status (a prepare
// reports there) or the one the module set through host_set_status.
inline int32_t status_of(const like_request &request, rzh::thread_state &t) {
    const int32_t reported = rzh::take_module_status(t);
    return request.status != 0 ? request.status : reported;
}

// Every call that does not reuse its slot record as it is (inside the
// row: a refused record is a fatal error of this call).
int32_t evaluate_with_record(const rzh_module *module, like_request *request, void **cache_slot) {
    memory_pool *pool = request->pool;
    auto *record = static_cast<slot_record *>(*cache_slot);
    const int32_t mode = request->mode;
    if (mode == LIKE_MODE_RELEASE) {
        if (!record) return 0;
        request->cache_slot = &record->pattern;
        module->entries->like_evaluate(request);
        *cache_slot = nullptr;
        pool->release(pool, record, sizeof(slot_record), RZ_RELEASE_FLAGS);
        return 0;
    }
    if (!record) {
        record = static_cast<slot_record *>(pool->allocate(pool, sizeof(slot_record), RZ_ALLOCATE_LIKE_FLAGS));
        if (!record) rzh::fatal(RZ_FATAL_NO_MEMORY, RZH_ERROR_NO_MEMORY, "no memory for a cache slot");
        *record = {nullptr, no_reuse};
        *cache_slot = record;
    }
    record->escape = no_reuse;          // until this call has compiled
    if (mode == LIKE_MODE_CACHED) request->mode = LIKE_MODE_RECOMPILE;
    // The module's prepare reuses what its reuse test accepts; a prepare
    // must compile.
    if (mode == LIKE_MODE_PREPARE && record->pattern) {
        request->mode = LIKE_MODE_RELEASE;
        request->cache_slot = &record->pattern;
        module->entries->like_evaluate(request);
        request->mode = mode;
    }
    request->cache_slot = &record->pattern;
    const int32_t answer = module->entries->like_evaluate(request);
    request->mode = mode;
    return answer;
}

// Every field of a request written once, the reserved ones zero (each
// beside a field, so that they go out together).
[[gnu::always_inline]] inline void fill_request(like_request &r, memory_pool *pool, const char *subject,
                                                int32_t subject_length, const char *pattern,
                                                int32_t pattern_length, const char *escape,
                                                int32_t escape_length, int32_t mode, void **cache_slot) {
    r.pool = pool;
    r.subject = subject;
    r.subject_length = subject_length;
    r.reserved_14 = 0;
    r.pattern = pattern;
    r.pattern_length = pattern_length;
    r.reserved_24 = 0;
    r.escape = escape;
    r.escape_length = escape_length;
    r.mode = mode;
    r.cache_slot = cache_slot;
    r.status = 0;
    r.reserved_44 = 0;
}

// Makes the compiler take what it reads of r from memory from here on, so
// that the values written into it need no register of their own.
[[gnu::always_inline]] inline void kept_in_memory(like_request &r) { asm volatile("" : : "r"(&r) : "memory"); }

// rzh_like's calls other than a reusing one.
[[gnu::noinline]] rzh_result like_uncached(const rzh_module *module, like_request *request,
                                           void **cache_slot, uint64_t key, int *matched) {
    if (request->escape && request->escape_length < 0) return row_refused(matched);
    rzh::thread_state &t = rzh::state;
    rzh::like_row(t, matched, [&] {
        return cache_slot ? evaluate_with_record(module, request, cache_slot)
                          : module->entries->like_evaluate(request);
    });
    const int32_t status = status_of(*request, t);
    if (status == 0 && cache_slot && *cache_slot && request->mode != LIKE_MODE_TRANSIENT)
        static_cast<slot_record *>(*cache_slot)->escape = key;
    return like_result(t, status, *request);
}

}  // namespace

namespace {

// One call of slot 8 on the site's request in the given mode, with the
// empty subject, the site held for it.
int32_t evaluate_site(rzh_like_site *site, int32_t mode) {
    site->request.mode = mode;
    site->request.subject = "";
    site->request.subject_length = 0;
    rzh::thread_state &t = rzh::state;
    int answer = 0;
    rzh::like_row(t, &answer, [&] { return site->evaluate(&site->request); });
    site->request.mode = LIKE_MODE_CACHED;
    const int32_t reported = rzh::take_module_status(t);
    if (site->request.status == 0) site->request.status = reported;
    return answer;
}

void free_site(rzh_like_site *site) {
    if (site->texts_size) site->pool->release(site->pool, site->texts, site->texts_size, RZ_RELEASE_FLAGS);
    rzh::end_site(site);
}

[[gnu::cold]] rzh_result site_refused(const char *reason, int *matched) {
    if (matched) *matched = 0;
    return rzh::finish(RZH_ERROR_MISUSE, 0, reason);
}

// The site's copies of the pattern and the escape, in one block of pool
// (a static empty text when both are empty).
char *copy_texts(memory_pool *pool, const char *pattern, int32_t pattern_length, const char *escape,
                 int32_t escape_length, int64_t size) {
    static char no_texts[1];
    if (size == 0) return no_texts;
    auto *copies = static_cast<char *>(pool->allocate(pool, size, RZ_ALLOCATE_LIKE_FLAGS));
    if (!copies) return nullptr;
    if (pattern_length) std::memcpy(copies, pattern, static_cast<size_t>(pattern_length));
    if (escape_length) std::memcpy(copies + pattern_length, escape, static_cast<size_t>(escape_length));
    return copies;
}

}  // namespace

extern "C" {

rzh_result rzh_like(const rzh_module *module, rzh_pool *pool, const char *subject,
                    int32_t subject_length, const char *pattern, int32_t pattern_length,
                    const char *escape, int32_t escape_length, int32_t mode, void **cache_slot,
                    int *matched) {
    if (!rzh::usable(module) || !matched) [[unlikely]] return rzh::refused_handles(module);
    if (bad_text(subject, subject_length) || bad_text(pattern, pattern_length)) [[unlikely]]
        return row_refused(matched);
    // The request next: the arguments then live in it, not in saved
    // registers, and the tests below read it. A negative escape length has
    // a key no record holds, so like_uncached refuses it.
    like_request request;
    fill_request(request, pool ? rzh::object_of(pool) : module->vector->like_pool, subject, subject_length,
                 pattern, pattern_length, escape, escape_length, mode, cache_slot);
    kept_in_memory(request);
    const uint64_t key = rzh_escape_key(request.escape, request.escape_length);
    auto *record = request.cache_slot ? static_cast<slot_record *>(*request.cache_slot) : nullptr;
    if (request.mode != LIKE_MODE_CACHED || !record || record->escape != key) [[unlikely]]
        return like_uncached(module, &request, request.cache_slot, key, matched);
    // The reusing row: the record keeps its key. It reports through
    // host_set_status only (mode 1 never writes the request's status).
    request.cache_slot = &record->pattern;
    rzh::thread_state &t = rzh::state;
    rzh::like_row(t, matched, [&] { return module->entries->like_evaluate(&request); });
    if (rzh::touched(t) != 0) [[unlikely]] return row_finished(t, request.escape, request.escape_length);
    return RZH_OK;
}

rzh_result rzh_sounds_like(const rzh_module *module, const char *first, int32_t first_length,
                           const char *second, int32_t second_length, int *alike) {
    if (!rzh::usable(module) || !alike) return rzh::refused_handles(module);
    if (bad_text(first, first_length) || bad_text(second, second_length)) {
        *alike = 0;
        return arguments_refused();
    }
    rzh::call c{};
    {
        rzh::entered in(rzh::state, c);
        *alike = answer_of(module->entries->sounds_like(first, first_length, second, second_length));
    }
    return rzh::finish(RZH_OK, 0, "");
}

rzh_result rzh_like_site_create(const rzh_module *module, rzh_pool *pool, const char *pattern,
                                int32_t pattern_length, const char *escape, int32_t escape_length,
                                rzh_like_site **site) {
    if (site) *site = nullptr;
    if (!rzh::usable(module) || !site) return rzh::refused_handles(module);
    if (bad_text(pattern, pattern_length) || (escape && escape_length < 0)) return arguments_refused();
    memory_pool *from = pool ? rzh::object_of(pool) : module->vector->like_pool;
    if (!escape) escape_length = 0;
    // Rows of a respelled site pass no escape text (like_respell.cpp).
    std::string respelled_pattern, respelled_escape;
    const bool respelled = escape && rzh::respell_under_zero_low_byte(pattern, pattern_length, escape, escape_length,
                                                                     respelled_pattern, respelled_escape);
    if (respelled) {
        pattern = respelled_pattern.data();
        pattern_length = static_cast<int32_t>(respelled_pattern.size());
        escape = respelled_escape.data();
        escape_length = static_cast<int32_t>(respelled_escape.size());
    }
    const int64_t size = int64_t{pattern_length} + escape_length;
    char *copies = copy_texts(from, pattern, pattern_length, escape, escape_length, size);
    rzh_like_site *made = copies ? rzh::take_site_record(module, from) : nullptr;
    if (!made) {
        if (copies && size) from->release(from, copies, size, RZ_RELEASE_FLAGS);
        return rzh::finish(RZH_ERROR_NO_MEMORY, 0, "no memory for a LIKE site");
    }
    made->texts = copies;
    made->texts_size = size;
    made->request = {from, nullptr, 0, 0, copies, pattern_length, 0, escape ? copies + pattern_length : nullptr,
                     escape_length, LIKE_MODE_CACHED, &made->slot, 0, 0};
    // Compiled now, so that every row reuses it and an escape error is
    // this call's.
    int holder;
    rzh::take_site(made, &holder);
    evaluate_site(made, LIKE_MODE_PREPARE);
    const int32_t status = made->request.status;
    if (status != 0) {
        evaluate_site(made, LIKE_MODE_RELEASE);
        const rzh_result result = like_result(rzh::state, status, made->request);
        free_site(made);
        return result;
    }
    if (respelled) {
        made->request.escape = nullptr;
        made->request.escape_length = 0;
    }
    rzh::leave_site(made);
    *site = made;
    return rzh::finish(RZH_OK, 0, "");
}

rzh_result rzh_like_site_match(rzh_like_site *site, const char *subject, int32_t subject_length,
                               int *matched) {
    if (!site || !matched || bad_text(subject, subject_length)) [[unlikely]]
        return row_refused(matched);
    // The row holds the site, its answer's place as the holder, from here
    // to its end: a row that finds another holder is refused, so no two
    // rows on a site ever overlap. The place is kept in the site, and the
    // site in the thread, rather than in saved registers.
    if (!rzh::take_site(site, matched)) [[unlikely]] return site_refused(rzh::site_in_use, matched);
    site->request.subject = subject;
    site->request.subject_length = subject_length;
    rzh::thread_state &t = rzh::state;
    t.row_site = site;
    const int32_t value = site->evaluate(&site->request);
    site = t.row_site;
    int *answer = rzh::holder_of(site);
    rzh::leave_site(site);
    *answer = value & 1;                // the low bit, whatever a module returns
    // Its failure never needs the escape text: the site's escape became one
    // unit when it was made.
    const uint64_t touched = rzh::touched(t);
    if (touched != 0) [[unlikely]] return row_finished(t, nullptr, 0);
    return rzh::ok_from(touched);
}

rzh_result rzh_like_site_destroy(rzh_like_site *site) {
    if (!site) return rzh::finish(RZH_OK, 0, "");
    if (const char *reason = rzh::site_refusal(site)) [[unlikely]] return site_refused(reason, nullptr);
    int holder;
    if (!rzh::take_site(site, &holder)) [[unlikely]] return site_refused(rzh::site_in_use, nullptr);
    evaluate_site(site, LIKE_MODE_RELEASE);
    free_site(site);                    // leaves it ended
    return rzh::finish(RZH_OK, 0, "");
}

}  // extern "C"
