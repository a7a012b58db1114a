// The calling thread's state and results, their wording, the status and
// message services, and fatal errors.
//
// Every service the module calls back finds the call it belongs to in the
// calling thread's chain of calls, so nothing a call needs is shared.

#include "runtime/runtime.h"
#include "runtime/services.h"

#include <cstdio>
#include <cstdlib>

namespace rzh {

// Records per thread how the last host call ended and turns results into words. Calls end in
// finish, which stores a status and a message pointer in state for rzh_thread_status and
// rzh_thread_message to read back. A fatal error first unwinds the call it interrupts, records its
// result the same way, then runs the thread's handler and aborts if that handler is absent or
// returns.
thread_local constinit thread_state state;

}  // namespace rzh

namespace {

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
    {RZH_ERROR_MISUSE,          "a handle was used against its rules (destroyed, gone with its pool or module, or in use)"},
    {RZH_ERROR_UNAVAILABLE,     "this runtime was built without what the call needs"},
    {RZH_ERROR_SHORT_BUFFER,    "the output does not fit the buffer given"},
};

// The message is printed for RZH_FATAL_FOREIGN_BLOCK alone; other codes are reported by number.
[[noreturn]] void default_fatal(uint32_t code, const char *message) {
    if (code == RZH_FATAL_FOREIGN_BLOCK)
        std::fprintf(stderr, "ruraziz runtime: fatal error, code 0x%X: %s\n", code, message);
    else
        std::fprintf(stderr, "ruraziz runtime: fatal error in the module, code 0x%X\n", code);
    // abort need not flush streams, so the text is pushed out first.
    std::fflush(stderr);
    std::abort();
}

}  // namespace

namespace rzh {

// Keeps the pointer, not the text: a message must outlive its use by rzh_thread_message, as a
// literal does.
rzh_result finish(rzh_result result, int32_t status, const char *message) {
    thread_state &t = state;
    t.status = status;
    t.message = message;
    return result;
}

// Picks the wording once a caller has found a bad handle. The null test comes first because the
// next one reads through module.
rzh_result refused_handles(const rzh_module *module) {
    if (!module) return finish(RZH_ERROR_ARGUMENT, 0, "the module is null");
    if (!module->entries) return finish(RZH_ERROR_ARGUMENT, 0, "the module was closed already");
    return finish(RZH_ERROR_ARGUMENT, 0, "an argument the call needs is null");
}

// The copy outlives the caller's string, but the next finish_copied on this thread replaces it and
// ends the earlier pointer's validity.
rzh_result finish_copied(rzh_result result, int32_t status, const std::string &message) {
    copied_message = message;
    return finish(result, status, copied_message.c_str());
}

[[noreturn]] void fatal(uint32_t code, rzh_result result, const char *message) {
    // The interrupted call is over: a handler may jump past its frame.
    thread_state &t = state;
    t.module_status = 0;
    if (!row_runs(t)) t.current = t.current->previous;
    finish(result, 0, message);
    if (t.handler) t.handler(t.handler_user, code);
    default_fatal(code, message);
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

int32_t rzh_thread_status(void) { return rzh::state.status; }
const char *rzh_thread_message(void) {
    const char *message = rzh::state.message;
    return message ? message : "";
}

void rzh_set_fatal_handler(rzh_fatal_fn handler, void *user) {
    rzh::thread_state &t = rzh::state;
    t.handler = handler;
    t.handler_user = user;
}

rzh_fatal_fn rzh_fatal_handler(void **user) {
    rzh::thread_state &t = rzh::state;
    if (user) *user = t.handler_user;
    return t.handler;
}

// The number packs the vector in the high 16 bits and the slot in the low 16: 0x00030007 prints as
// service 3,7.
[[noreturn]] void rzh_report_unbound(uint32_t vector_and_slot) {
    std::fprintf(stderr, "ruraziz runtime: the module called service %u,%u, which no host provides\n",
                 vector_and_slot >> 16, vector_and_slot & 0xFFFF);
    std::fflush(stderr);
    std::abort();
}

intptr_t rzh_service_host_vector_request(int32_t, intptr_t, intptr_t, intptr_t) { return 0; }

[[noreturn]] void rzh_service_host_fatal_error(int32_t, uint32_t code) {
    rzh::fatal(code, RZH_ERROR_NO_MEMORY, "no memory: the module cannot go on");
}

int32_t rzh_service_host_set_status(int32_t, int32_t status) {
    rzh::thread_state &t = rzh::state;
    if (rzh::row_runs(t)) t.module_status = status;   // only a LIKE row reads it
    return 0;
}

}  // extern "C"
