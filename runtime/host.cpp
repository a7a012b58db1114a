// The calling thread's state, results and their wording, the status and
// message services, fatal errors, and the LIKE and sounds-like calls.
//
// Every service the module calls back finds the call it belongs to in the
// calling thread's chain of calls, so nothing a call needs is shared.

#include "runtime/runtime.h"
#include "runtime/services.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Everything the runtime keeps per thread, in one object with a constant
// initializer and no destructor, so that a call reaches it with a single
// thread-local access and no first-use guard.
struct thread_state {
    rzh::call *current = nullptr;
    int32_t status = 0;
    const char *message = "";           // a static text, or copied_message's
    rzh_fatal_fn handler = nullptr;
    void *handler_user = nullptr;
};

thread_local thread_state state;
// A message built at run time (a loader's reason); only failures touch it.
thread_local std::string copied_message;

struct result_row {
    rzh_result result;
    const char *text;
};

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

void enter(call *c) {
    thread_state &t = state;
    c->previous = t.current;
    t.current = c;
}

void leave(call *c) { state.current = c->previous; }

call *current_call() { return state.current; }

rzh_result finish(rzh_result result, int32_t status, const char *message) {
    thread_state &t = state;
    t.status = status;
    t.message = message;
    return result;
}

rzh_result finish_copied(rzh_result result, int32_t status, const std::string &message) {
    copied_message = message;
    return finish(result, status, copied_message.c_str());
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

int32_t rzh_thread_status(void) { return state.status; }
const char *rzh_thread_message(void) { return state.message; }

void rzh_set_fatal_handler(rzh_fatal_fn handler, void *user) {
    thread_state &t = state;
    t.handler = handler;
    t.handler_user = user;
}

rzh_result rzh_like(const rzh_module *module, rzh_pool *pool, const char *subject,
                    int32_t subject_length, const char *pattern, int32_t pattern_length,
                    const char *escape, int32_t escape_length, int32_t mode, void **cache_slot,
                    int *matched) {
    if (!module || !matched) [[unlikely]] return rzh::finish(RZH_ERROR_ARGUMENT, 0, "");
    // Every field written once, the reserved ones zero.
    like_request request{pool ? rzh::object_of(pool) : module->vector->like_pool,
                         subject, subject_length, 0, pattern, pattern_length, 0, escape,
                         escape_length, mode, cache_slot, 0, 0};
    // The thread's state is reached once; the services the module calls
    // back during the call find the same object.
    thread_state &t = state;
    rzh::call c{t.current, 0, nullptr, nullptr, nullptr};
    t.current = &c;
    const int32_t answer = module->entries->like_evaluate(&request);
    t.current = c.previous;
    *matched = answer_of(answer);
    const int32_t status = request.status != 0 ? request.status : c.status;
    t.status = status;
    if (status == 0) [[likely]] {
        t.message = "";
        return RZH_OK;
    }
    t.message = rzh::escape_error_text(status);
    return rzh::result_of_status(status);
}

rzh_result rzh_sounds_like(const rzh_module *module, const char *first, int32_t first_length,
                           const char *second, int32_t second_length, int *alike) {
    if (!module || !alike) return rzh::finish(RZH_ERROR_ARGUMENT, 0, "");
    thread_state &t = state;
    rzh::call c{t.current, 0, nullptr, nullptr, nullptr};
    t.current = &c;
    *alike = answer_of(module->entries->sounds_like(first, first_length, second, second_length));
    t.current = c.previous;
    t.status = 0;
    t.message = "";
    return RZH_OK;
}

[[noreturn]] void rzh_report_unbound(uint32_t vector_and_slot) {
    std::fprintf(stderr, "ruraziz runtime: the module called service %u,%u, which no host provides\n",
                 vector_and_slot >> 16, vector_and_slot & 0xFFFF);
    std::fflush(stderr);
    std::abort();
}

intptr_t rzh_service_host_vector_request(int32_t, intptr_t, intptr_t, intptr_t) { return 0; }

[[noreturn]] void rzh_service_host_fatal_error(int32_t, uint32_t code) {
    // The interrupted call is over: a handler may jump past its frame.
    thread_state &t = state;
    if (t.current) t.current = t.current->previous;
    rzh::finish(RZH_ERROR_NO_MEMORY, 0, "no memory: the module cannot go on");
    if (t.handler) t.handler(t.handler_user, code);
    default_fatal(code);
}

int32_t rzh_service_host_set_status(int32_t, int32_t status) {
    if (rzh::call *c = state.current) c->status = status;
    return 0;
}

int32_t rzh_service_host_message(void *, int32_t, int32_t number, ...) {
    rzh::call *c = state.current;
    if (!c || !c->target || !c->target->line) return 0;
    va_list ap;
    va_start(ap, number);
    std::string text;
    if (number == RZ_MESSAGE_LISTING_HEADING) {
        text = rzh::listing_heading(va_arg(ap, int64_t));
    } else if (number == RZ_MESSAGE_LISTING_LINE) {
        const char *prefix = va_arg(ap, const char *);
        const int64_t length = va_arg(ap, int64_t);
        text = rzh::listing_line(prefix, va_arg(ap, const char *), length);
    }
    va_end(ap);
    if (number == RZ_MESSAGE_LISTING_HEADING || number == RZ_MESSAGE_LISTING_LINE)
        c->target->line(c->target->user, text.data(), text.size());
    return 0;
}

}  // extern "C"
