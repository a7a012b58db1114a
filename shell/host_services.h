// The module's entries into the host, declared from the one service list.
// Each is an assembly tail jump (host_entries_<abi>.S, one file per calling
// convention): to the caller it is the host's service itself.
#pragma once

#include <ruraziz/ruraziz.h>

extern "C" {
// Written once by rid_ovad, read by every entry.
extern host_vector *ruraziz_host_vector;
}

#define RZ_HOST_SERVICE_PREFIX
#include <ruraziz/host_services.h>
