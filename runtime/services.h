// The runtime's implementation of every service in the service list, each
// named rzh_service_<entry>. Its signature must be the list's own.
#pragma once

#include <ruraziz/ruraziz.h>

extern "C" {
#define HOST_SERVICE(name, vector, slot, result, args) result rzh_service_##name args;
#define HOST_SERVICE_NORETURN(name, vector, slot, args) [[noreturn]] void rzh_service_##name args;
#include <ruraziz/host_services.def>
#undef HOST_SERVICE
#undef HOST_SERVICE_NORETURN

// Stands in every slot the runtime does not provide; reports %r10's number.
void rzh_unbound_service(void);
[[noreturn]] void rzh_report_unbound(uint32_t vector_and_slot);
}
