// The module_vector's entry points, one per slot, declared from the one
// entry list and each defined in the subsystem that owns it.
#pragma once

#include <ruraziz/ruraziz.h>

#define RZ_MODULE_ENTRY(slot, name, result, args) result name args;
#define RZ_MODULE_ENTRY_AGAIN(slot, name, function)
#include <ruraziz/module_entries.def>
#undef RZ_MODULE_ENTRY
#undef RZ_MODULE_ENTRY_AGAIN
