// The library's version, as the header it was built from gives it.

#include "runtime/runtime.h"

extern "C" {

const char *rzh_version(void) { return RZH_VERSION_STRING; }

int32_t rzh_version_number(void) { return RZH_VERSION_NUMBER; }

}  // extern "C"
