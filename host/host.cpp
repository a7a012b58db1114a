// The reference host's vectors, registration, messages and fatal errors.

#include "host/reference_host.h"
#include "host/services.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace refhost {
namespace {

constexpr int slots_per_vector = 332;   // one past the highest slot in use

struct service_row {
    int vector;
    int slot;
    host_service_fn service;
};

// services.h declares each ref_ service from the same rows, so a definition
// with another signature does not compile.
#define HOST_SERVICE(name, vector, slot, result, args) \
    {vector, slot, reinterpret_cast<host_service_fn>(&ref_##name)},
#define HOST_SERVICE_NORETURN(name, vector, slot, args) \
    {vector, slot, reinterpret_cast<host_service_fn>(&ref_##name)},
const service_row service_rows[] = {
#include <ruraziz/host_services.def>
};
#undef HOST_SERVICE
#undef HOST_SERVICE_NORETURN

int message_context_token;

}  // namespace

struct host::service_tables {
    host_service_fn *tables[RZ_VECTOR_COUNT];
    std::vector<host_service_fn> slots[RZ_VECTOR_COUNT];
    std::vector<host_service_fn> unbound;

    service_tables() : unbound(slots_per_vector, &ref_unbound_service) {
        for (auto &table : tables) table = unbound.data();
        for (const service_row &row : service_rows) {
            if (slots[row.vector].empty()) {
                slots[row.vector] = unbound;
                tables[row.vector] = slots[row.vector].data();
            }
            slots[row.vector][row.slot] = row.service;
        }
    }
};

host::host() : tables_(std::make_unique<service_tables>()) {
    vector.vector_table = tables_->tables;
    vector.vector_used_flags = used_flags;
    message_record.message_context = &message_context_token;
    vector.message_record = &message_record;
    vector.like_pool = like_pool_.object();
}

host::~host() = default;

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
    char buffer[160];
    switch (m.number) {
    case RZ_MESSAGE_LISTING_HEADING:
        std::snprintf(buffer, sizeof buffer, "WHERE clause (%lld line%s):",
                      static_cast<long long>(m.count), m.count == 1 ? "" : "s");
        return buffer;
    case RZ_MESSAGE_LISTING_LINE:
        return m.prefix + " " + m.text;
    case RZ_MESSAGE_LIKE_ESCAPE:
        if (m.status == RZ_STATUS_ESCAPE_LENGTH)
            return "LIKE: the ESCAPE text must be exactly one character";
        if (m.status == RZ_STATUS_ESCAPE_SEQUENCE)
            return "LIKE: the escape character must be followed by itself, '%' or '_'";
        return "LIKE: invalid use of the escape character";
    default:
        std::snprintf(buffer, sizeof buffer, "message %d of group %d", m.number, m.group);
        return buffer;
    }
}

}  // namespace refhost

using refhost::the_host;

extern "C" {

[[noreturn]] void refhost_report_unbound(uint32_t vector_and_slot) {
    std::fprintf(stderr, "reference host: service %u,%u is not provided\n",
                 vector_and_slot >> 16, vector_and_slot & 0xFFFF);
    std::fflush(stderr);
    _exit(71);
}

intptr_t ref_host_register_vector(int32_t interface_id, module_vector *vector, void *module_data,
                                  intptr_t d) {
    refhost::host &h = the_host();
    h.note("host_register_vector");
    if (interface_id != RZ_INTERFACE_ID) return -1;
    h.registered_vector = vector;
    h.registered_module_data = module_data;
    h.registered_d = d;
    return h.register_result;
}

intptr_t ref_host_vector_request(int32_t interface_id, intptr_t b, intptr_t c, intptr_t d) {
    refhost::host &h = the_host();
    h.note("host_vector_request");
    h.vector_request_args[0] = interface_id;
    h.vector_request_args[1] = b;
    h.vector_request_args[2] = c;
    h.vector_request_args[3] = d;
    return h.vector_request_result;
}

int32_t ref_host_upcase(char *bytes, int32_t count) {
    refhost::host &h = the_host();
    h.note("host_upcase");
    h.upcase_calls++;
    for (int32_t i = 0; i < count; i++)
        if (bytes[i] >= 'a' && bytes[i] <= 'z') bytes[i] = static_cast<char>(bytes[i] - 'a' + 'A');
    return 0;
}

[[noreturn]] void ref_host_fatal_error(int32_t one, uint32_t code) {
    std::fprintf(stderr, "reference host: fatal error %d, code 0x%X\n", one, code);
    std::fflush(stderr);
#ifdef RURAZIZ_COVERAGE
    std::exit(70);      // runs the module's coverage writer, which _exit would skip
#else
    _exit(70);
#endif
}

int32_t ref_host_message(void *message_context, int32_t group, int32_t number, ...) {
    refhost::host &h = the_host();
    h.note("host_message");
    refhost::message m{message_context, group, number, h.pending_status, 0, {}, {}};
    h.pending_status = 0;
    va_list ap;
    va_start(ap, number);
    if (number == RZ_MESSAGE_LISTING_HEADING) {
        m.count = va_arg(ap, int64_t);
    } else if (number == RZ_MESSAGE_LISTING_LINE) {
        const char *prefix = va_arg(ap, const char *);
        const int64_t length = va_arg(ap, int64_t);
        const char *text = va_arg(ap, const char *);
        m.prefix = prefix;
        m.count = length;
        m.text.assign(text, static_cast<size_t>(length > 0 ? length : 0));
    }
    va_end(ap);
    h.messages.push_back(std::move(m));
    return 0;
}

int32_t ref_host_set_status(int32_t, int32_t status) {
    refhost::host &h = the_host();
    h.note("host_set_status");
    h.pending_status = status;
    return 0;
}

}  // extern "C"
