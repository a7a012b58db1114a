// The loader on systems with dlopen.

#include "runtime/loader.h"

#include <dlfcn.h>

namespace rzh::loader {

// Wraps the dlopen calls; RTLD_NOW makes an unresolved function fail here, not at its first call.
void *open(const char *path, std::string *reason) {
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror clears its message when read, so it is called once.
        const char *why = dlerror();
        *reason = why ? why : "unknown reason";
    }
    return library;
}

void *symbol(void *library, const char *name) { return dlsym(library, name); }

void close(void *library) { dlclose(library); }

}  // namespace rzh::loader
