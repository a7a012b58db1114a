// The system's loader of shared libraries behind one face, so the rest of
// the host is the same on every platform: dlopen and dlsym where modules
// are ELF shared objects, LoadLibraryW and GetProcAddress on Windows.
// Exactly one implementation is linked in.
#pragma once

#include <string>

namespace refhost {

// Loads the library at path (UTF-8, whatever the platform's own file name
// encoding); null and a one-line reason when it cannot.
void *library_open(const std::string &path, std::string *error);
// The address of an exported name, or null.
void *library_symbol(void *library, const char *name);
void library_close(void *library);

}  // namespace refhost
