// The library entry of the Windows form of the module. Loading the module
// must run no code of ours, so the entry only reports success, for every
// reason it is called with; there is no C runtime start-up behind it.

#include <cstdint>

extern "C" int ruraziz_dll_entry(void *, uint32_t, void *) {
    return 1;
}
