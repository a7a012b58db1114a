// The recording host's implementation of every service in the service
// list, each named recorder_<entry>. Its signature must be the list's own.
#pragma once

#define RZ_HOST_SERVICE_PREFIX recorder_
#include <ruraziz/host_services.h>
