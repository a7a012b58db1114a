// The one place the runtime meets the operating system's loader: open a
// library file, find a symbol, close it. Each platform gives these three.
#pragma once

#include <string>

namespace rzh::loader {

// The library's handle, or null with the reason in *reason. Opening a file
// that is already open gives the same handle again (and needs a close).
void *open(const char *path, std::string *reason);
void *symbol(void *library, const char *name);
void close(void *library);

}  // namespace rzh::loader
