// The loader on Windows: the UTF-8 path becomes UTF-16 for LoadLibraryW,
// so any file name the file system holds can be loaded. Opening a library
// that is already loaded gives its handle again, counted, as dlopen does.

#include "runtime/loader.h"
#include "runtime/windows_text.h"

#include <cstdio>

namespace rzh::loader {
namespace {

std::string system_error_text(DWORD code) {
    char buffer[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                             0, buffer, sizeof buffer, nullptr);
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r' || buffer[n - 1] == ' ')) n--;
    if (n > 0) return std::string(buffer, n);
    std::snprintf(buffer, sizeof buffer, "system error %lu", static_cast<unsigned long>(code));
    return buffer;
}

}  // namespace

void *open(const char *path, std::string *reason) {
    std::wstring wide;
    if (!rzh::wide_from_utf8(path, &wide)) {
        *reason = "the file name is not valid UTF-8";
        return nullptr;
    }
    for (wchar_t &c : wide)
        if (c == L'/') c = L'\\';       // the loader wants the system's separator
    HMODULE library = LoadLibraryW(wide.c_str());
    if (!library) *reason = system_error_text(GetLastError());
    return reinterpret_cast<void *>(library);
}

// LoadLibraryW refuses a file cut short with an error of its own, so its
// search is left to it.
std::string search(const char *) { return ""; }

void *symbol(void *library, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close(void *library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace rzh::loader
