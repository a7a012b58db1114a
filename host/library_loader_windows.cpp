// The library loader on Windows: the UTF-8 path becomes UTF-16 for
// LoadLibraryW, so any file name the file system holds can be loaded.

#include "host/library_loader.h"
#include "host/windows_text.h"

#include <cstdio>

namespace refhost {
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

void *library_open(const std::string &path, std::string *error) {
    std::wstring wide;
    if (!wide_from_utf8(path, &wide)) {
        *error = "the file name is not valid UTF-8";
        return nullptr;
    }
    for (wchar_t &c : wide)
        if (c == L'/') c = L'\\';       // the loader wants the system's separator
    HMODULE library = LoadLibraryW(wide.c_str());
    if (!library) *error = system_error_text(GetLastError());
    return reinterpret_cast<void *>(library);
}

void *library_symbol(void *library, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void library_close(void *library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace refhost
