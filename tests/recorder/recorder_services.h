// The recording host's implementation of every service in the service
// list, each named recorder_<entry>. Its signature must be the list's own.
#pragma once

#include <ruraziz/ruraziz.h>

extern "C" {
#define HOST_SERVICE(name, vector, slot, result, args) result recorder_##name args;
#define HOST_SERVICE_NORETURN(name, vector, slot, args) [[noreturn]] void recorder_##name args;
#include <ruraziz/host_services.def>
#undef HOST_SERVICE
#undef HOST_SERVICE_NORETURN

}
