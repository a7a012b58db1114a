// The loader on systems with dlopen.

#include "runtime/loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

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

namespace {

// The handle whose search dlopen follows for our calls: the object this
// code is linked into (the shared runtime, or a program with the static
// one), since its run path is part of the search.
void *calling_object() {
    Dl_info info;
    void *object = nullptr;
    if (dladdr(reinterpret_cast<void *>(&calling_object), &info) && info.dli_fname)
        object = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    return object ? object : dlopen(nullptr, RTLD_LAZY);
}

struct free_deleter {
    void operator()(void *p) const { std::free(p); }
};

}  // namespace

std::string search(const char *name) {
    void *object = calling_object();
    if (!object) return "";
    Dl_serinfo size;
    std::unique_ptr<Dl_serinfo, free_deleter> info;
    if (dlinfo(object, RTLD_DI_SERINFOSIZE, &size) == 0)
        info.reset(static_cast<Dl_serinfo *>(std::malloc(size.dls_size)));
    std::string found;
    if (info && dlinfo(object, RTLD_DI_SERINFOSIZE, info.get()) == 0 &&
        dlinfo(object, RTLD_DI_SERINFO, info.get()) == 0) {
        for (unsigned i = 0; i < info->dls_cnt && found.empty(); i++) {
            std::string path = std::string(info->dls_serpath[i].dls_name) + "/" + name;
            struct stat entry;
            if (stat(path.c_str(), &entry) == 0) found = std::move(path);
        }
    }
    dlclose(object);
    return found;
}

void close(void *library) { dlclose(library); }

}  // namespace rzh::loader
