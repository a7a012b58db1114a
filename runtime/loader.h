// The one place the runtime meets the operating system's loader: open a
// library file, find a symbol, close it. Each platform gives these three.
#pragma once

#include <string>

namespace rzh::loader {

// The library's handle, or null with the reason in *reason. Opening a file
// that is already open gives the same handle again (and needs a close).
void *open(const char *path, std::string *reason);
void *symbol(void *library, const char *name);

// For a bare file name (no folder), the path of the entry the loader's own
// search would come to first: the folders of LD_LIBRARY_PATH, of the
// runtime's run path and the system's, in the loader's order; "" when none
// holds it (the loader may still find a library in its cache) and on
// systems whose loader is not searched from here. So the file can be
// checked, and then loaded by that path, before the loader maps it.
std::string search(const char *name);
void close(void *library);

}  // namespace rzh::loader
