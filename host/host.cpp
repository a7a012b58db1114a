// The calling thread's state, results and their wording, the status and
// message services, fatal errors, and the LIKE and sounds-like calls.
//
// Every service the module calls back finds the call it belongs to in the
// calling thread's chain of calls, so nothing a call needs is shared.

#include "host/runtime.h"
#include "host/services.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Kept apart from the call record, which is gone by the time the caller asks for the outcome.
struct thread_results {
    int32_t status = 0;
    std::string message;
};

struct fatal_handler {
    rzh_fatal_fn handler = nullptr;
    void *user = nullptr;
};

// The innermost call on this thread; outer ones are reached through previous.
thread_local rzh::call *current = nullptr;
thread_local thread_results results;
thread_local fatal_handler on_fatal;

struct result_row {
    rzh_result result;
    const char *text;
};

// escape_error_text uses a result as an index, so each row must stand at the position of its
// value. rzh_result_text searches instead and does not depend on the order.
constexpr result_row result_texts[] = {
    {RZH_OK,                    "no error"},
    {RZH_ERROR_ARGUMENT,        "a required argument is missing or negative"},
    {RZH_ERROR_NO_MEMORY,       "no memory"},
    {RZH_ERROR_LOAD,            "the module file could not be loaded"},
    {RZH_ERROR_NOT_A_MODULE,    "the file is not a ruraziz module"},
    {RZH_ERROR_ESCAPE_LENGTH,   "LIKE: the ESCAPE text must be exactly one character"},
    {RZH_ERROR_ESCAPE_SEQUENCE, "LIKE: the escape character must be followed by itself, '%' or '_'"},
    {RZH_ERROR_MODULE_STATUS,   "the module reported a failure"},
};

[[noreturn]] void default_fatal(uint32_t code) {
    std::fprintf(stderr, "ruraziz runtime: fatal error in the module, code 0x%X\n", code);
    std::fflush(stderr);
    std::abort();
}

int answer_of(int32_t value) { return value != 0 ? 1 : 0; }

}  // namespace

namespace rzh {

// The record stays in the caller's frame and is only linked here, so it must live until the
// matching leave.
void enter(call *c) {
    c->previous = current;
    current = c;
}

// Calls must be left in reverse order of entry, because this makes the previous call of c the
// current one whatever was current before.
void leave(call *c) { current = c->previous; }

call *current_call() { return current; }

rzh_result finish(rzh_result result, int32_t status, const char *message) {
    results.status = status;
    // The text is copied, so the pointer from rzh_thread_message holds until the next result is
    // recorded on the same thread.
    results.message = message;
    return result;
}

const char *escape_error_text(int32_t status) {
    if (status == RZ_STATUS_ESCAPE_LENGTH) return result_texts[RZH_ERROR_ESCAPE_LENGTH].text;
    if (status == RZ_STATUS_ESCAPE_SEQUENCE) return result_texts[RZH_ERROR_ESCAPE_SEQUENCE].text;
    return "LIKE: invalid use of the escape character";
}

rzh_result result_of_status(int32_t status) {
    if (status == 0) return RZH_OK;
    if (status == RZ_STATUS_ESCAPE_LENGTH) return RZH_ERROR_ESCAPE_LENGTH;
    if (status == RZ_STATUS_ESCAPE_SEQUENCE) return RZH_ERROR_ESCAPE_SEQUENCE;
    return RZH_ERROR_MODULE_STATUS;
}

}  // namespace rzh

extern "C" {

const char *rzh_result_text(rzh_result result) {
    for (const result_row &row : result_texts)
        if (row.result == result) return row.text;
    return "unknown result";
}

int32_t rzh_thread_status(void) { return results.status; }
const char *rzh_thread_message(void) { return results.message.c_str(); }

void rzh_set_fatal_handler(rzh_fatal_fn handler, void *user) { on_fatal = {handler, user}; }

rzh_result rzh_like(const rzh_module *module, rzh_pool *pool, const char *subject,
                    int32_t subject_length, const char *pattern, int32_t pattern_length,
                    const char *escape, int32_t escape_length, int32_t mode, void **cache_slot,
                    int *matched) {
    // A refused call also replaces the thread's status and message, so nothing from an earlier
    // call shows through.
    if (!module || !matched) return rzh::finish(RZH_ERROR_ARGUMENT, 0, "");
    like_request request{};
    // Without a pool from the caller, the module's own like_pool serves the call.
    request.pool = pool ? rzh::object_of(pool) : rzh::vector_of(module)->like_pool;
    request.subject = subject;
    request.subject_length = subject_length;
    request.pattern = pattern;
    request.pattern_length = pattern_length;
    request.escape = escape;
    request.escape_length = escape_length;
    request.mode = mode;
    request.cache_slot = cache_slot;
    rzh::call c{};
    // Entered before the module runs, so that a status it reports through the host service lands
    // in c.
    rzh::enter(&c);
    const int32_t answer = rzh::entries_of(module)->like_evaluate(&request);
    rzh::leave(&c);
    *matched = answer_of(answer);
    // The status in the request comes first; the one reported through rzh_service_host_set_status
    // counts only when the request holds 0.
    const int32_t status = request.status != 0 ? request.status : c.status;
    const rzh_result result = rzh::result_of_status(status);
    return rzh::finish(result, status, result == RZH_OK ? "" : rzh::escape_error_text(status));
}

rzh_result rzh_sounds_like(const rzh_module *module, const char *first, int32_t first_length,
                           const char *second, int32_t second_length, int *alike) {
    if (!module || !alike) return rzh::finish(RZH_ERROR_ARGUMENT, 0, "");
    rzh::call c{};
    rzh::enter(&c);
    *alike = answer_of(rzh::entries_of(module)->sounds_like(first, first_length, second, second_length));
    rzh::leave(&c);
    return rzh::finish(RZH_OK, 0, "");
}

[[noreturn]] void rzh_report_unbound(uint32_t vector_and_slot) {
    // The vector is in the upper 16 bits and the slot in the lower: 0x0002000C is reported as
    // 2,12.
    std::fprintf(stderr, "ruraziz runtime: the module called service %u,%u, which no host provides\n",
                 vector_and_slot >> 16, vector_and_slot & 0xFFFF);
    std::fflush(stderr);
    std::abort();
}

intptr_t rzh_service_host_vector_request(int32_t, intptr_t, intptr_t, intptr_t) { return 0; }

[[noreturn]] void rzh_service_host_fatal_error(int32_t, uint32_t code) {
    // The interrupted call is over: a handler may jump past its frame.
    if (current) current = current->previous;
    // Recorded before the handler runs, since a handler that jumps away does not come back here.
    rzh::finish(RZH_ERROR_NO_MEMORY, 0, "no memory: the module cannot go on");
    const fatal_handler handler = on_fatal;
    if (handler.handler) handler.handler(handler.user, code);
    // Reached when no handler is set or when the handler returns, so the module never resumes
    // after a fatal error.
    default_fatal(code);
}

int32_t rzh_service_host_set_status(int32_t, int32_t status) {
    // The last status reported wins, even a 0 after an error; outside a call it is dropped.
    if (current) current->status = status;
    return 0;
}

int32_t rzh_service_host_message(void *, int32_t, int32_t number, ...) {
    rzh::call *c = current;
    // Without a call or a line callback the message is dropped before any argument is read.
    if (!c || !c->target || !c->target->line) return 0;
    va_list ap;
    va_start(ap, number);
    std::string text;
    if (number == RZ_MESSAGE_LISTING_HEADING) {
        text = rzh::listing_heading(va_arg(ap, int64_t));
    } else if (number == RZ_MESSAGE_LISTING_LINE) {
        // The number decides which arguments are read. Prefix and length go into locals first
        // because the order in which a call's arguments are evaluated is not fixed.
        const char *prefix = va_arg(ap, const char *);
        const int64_t length = va_arg(ap, int64_t);
        text = rzh::listing_line(prefix, va_arg(ap, const char *), length);
    }
    va_end(ap);
    // Other numbers are ignored. The text is local, so the callback must copy what it wants to
    // keep.
    if (number == RZ_MESSAGE_LISTING_HEADING || number == RZ_MESSAGE_LISTING_LINE)
        c->target->line(c->target->user, text.data(), text.size());
    return 0;
}

}  // extern "C"
