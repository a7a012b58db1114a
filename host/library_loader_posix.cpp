// The library loader on ELF systems: dlopen takes the UTF-8 bytes as they are.

#include "host/library_loader.h"

#include <dlfcn.h>

namespace refhost {

void *library_open(const std::string &path, std::string *error) {
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) *error = dlerror();
    return library;
}

void *library_symbol(void *library, const char *name) {
    return dlsym(library, name);
}

void library_close(void *library) {
    dlclose(library);
}

}  // namespace refhost
