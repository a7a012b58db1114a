// The runtime's implementation of every service in the service list, each
// named rzh_service_<entry>. Its signature must be the list's own.
#pragma once

#define RZ_HOST_SERVICE_PREFIX rzh_service_
#include <ruraziz/host_services.h>

extern "C" {
// Stands in every slot the runtime does not provide; reports %r10's number.
void rzh_unbound_service(void);
[[noreturn]] void rzh_report_unbound(uint32_t vector_and_slot);
}
