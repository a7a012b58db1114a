// The recording host's vectors, registration, messages and fatal errors.

#include "recorder/recorder.h"
#include "recorder/recorder_services.h"
#include "runtime/services.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace recorder {
namespace {

// recorder_services.h declares each recorder_ service from the same rows, so a definition
// with another signature does not compile.
const rzh::service_row service_rows[] = {
#define RZ_HOST_SERVICE_PREFIX recorder_
#define RZ_HOST_SERVICE_ROW RZH_SERVICE_ROW
#include <ruraziz/host_services.h>
};

// Only the address matters: it is the message context that tests compare with, and the value is
// not read here.
int message_context_token;

}  // namespace

struct host::service_tables : rzh::service_table {
    service_tables() : rzh::service_table(service_rows, &rzh_unbound_service) {}
};

// The vector keeps raw pointers into this object and its tables, so it is usable only while this
// host lives and stays at the same address.
host::host() : tables_(std::make_unique<service_tables>()) {
    vector.vector_table = tables_->tables();
    vector.vector_used_flags = used_flags;
    message_record.message_context = &message_context_token;
    vector.message_record = &message_record;
    vector.like_pool = like_pool_.object();
}

// Defined here, where service_tables is a complete type, as the unique_ptr needs in order to
// delete it.
host::~host() = default;

// Clears the logs, the pending status and the used flags, but not the registration fields or the
// vector request's arguments and result. The flags are zeroed in place, so the vector's pointer to
// them stays good.
void host::reset() {
    service_calls.clear();
    messages.clear();
    widen_calls.clear();
    upcase_calls = 0;
    pending_status = 0;
    std::memset(used_flags, 0, sizeof used_flags);
    like_pool_.reset();
    reset_diag();
}

std::string message_text(const message &m) {
    switch (m.number) {
    case RZ_MESSAGE_LISTING_HEADING:
        return rzh::listing_heading(m.count);
    case RZ_MESSAGE_LISTING_LINE:
        // The length comes from the stored text rather than m.count, which may be negative when
        // the text is empty.
        return rzh::listing_line(m.prefix.c_str(), m.text.data(), static_cast<int64_t>(m.text.size()));
    case RZ_MESSAGE_LIKE_ESCAPE:
        return rzh::escape_error_text(m.status);
    default:
        return "message " + std::to_string(m.number) + " of group " + std::to_string(m.group);
    }
}

}  // namespace recorder

using recorder::the_host;

extern "C" {

intptr_t recorder_host_register_vector(int32_t interface_id, module_vector *vector, void *module_data,
                                  intptr_t d) {
    recorder::host &h = the_host();
    // The call is noted before it is checked, so a refused registration still appears in the log,
    // while the registered_ fields keep their earlier values.
    h.note("host_register_vector");
    if (!rzh::note_registration(interface_id, vector)) return -1;
    h.registered_vector = vector;
    h.registered_module_data = module_data;
    h.registered_d = d;
    return h.register_result;
}

intptr_t recorder_host_vector_request(int32_t interface_id, intptr_t b, intptr_t c, intptr_t d) {
    recorder::host &h = the_host();
    h.note("host_vector_request");
    h.vector_request_args[0] = interface_id;
    h.vector_request_args[1] = b;
    h.vector_request_args[2] = c;
    h.vector_request_args[3] = d;
    return h.vector_request_result;
}

int32_t recorder_host_upcase(char *bytes, int32_t count) {
    recorder::host &h = the_host();
    h.note("host_upcase");
    h.upcase_calls++;
    rzh::upcase_ascii(bytes, count);
    return 0;
}

[[noreturn]] void recorder_host_fatal_error(int32_t one, uint32_t code) {
    std::fprintf(stderr, "recording host: fatal error %d, code 0x%X\n", one, code);
    // _exit does not flush stdio buffers, so the text is pushed out first.
    std::fflush(stderr);
#ifdef RURAZIZ_COVERAGE
    std::exit(70);      // runs the module's coverage writer, which _exit would skip
#else
    _exit(70);
#endif
}

int32_t recorder_host_message(void *message_context, int32_t group, int32_t number, ...) {
    recorder::host &h = the_host();
    h.note("host_message");
    // The pending status goes to this message and is then cleared: after a status of 5, the next
    // message carries 5 and the one following carries 0.
    recorder::message m{message_context, group, number, h.pending_status, 0, {}, {}};
    h.pending_status = 0;
    va_list ap;
    va_start(ap, number);
    // The number decides which variadic arguments are read, and the types and order must match
    // what the caller passed. For other numbers none are read, leaving the count 0 and the texts
    // empty.
    if (number == RZ_MESSAGE_LISTING_HEADING) {
        m.count = va_arg(ap, int64_t);
    } else if (number == RZ_MESSAGE_LISTING_LINE) {
        const char *prefix = va_arg(ap, const char *);
        const int64_t length = va_arg(ap, int64_t);
        const char *text = va_arg(ap, const char *);
        m.prefix = prefix;
        m.count = length;
        // The text is taken by length and needs no terminator, unlike the prefix. A negative
        // length gives an empty text, while m.count keeps the value as passed.
        m.text.assign(text, static_cast<size_t>(length > 0 ? length : 0));
    }
    va_end(ap);
    h.messages.push_back(std::move(m));
    return 0;
}

int32_t recorder_host_set_status(int32_t, int32_t status) {
    recorder::host &h = the_host();
    h.note("host_set_status");
    // The status waits for the next message; a second call before then replaces it, and reset()
    // drops it.
    h.pending_status = status;
    return 0;
}

}  // extern "C"
