// Whether this process can load a module file, by the file's own headers,
// checked before the system's loader maps it: a file cut short would fault
// inside the loader (a mapped segment past the end of the file), and one
// built for another machine gets a misleading reason from it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace rzh::image {

// Reads n bytes at offset into to; false when the file has fewer.
using reader = bool (*)(void *file, uint64_t offset, void *to, size_t n);

struct file {
    void *handle;
    reader read;
    uint64_t size;
};

// "" when the headers fit this process and every loaded part lies within
// the file; otherwise why not. A file in neither format is left to the
// loader to refuse.
std::string check_elf(const file &f);
std::string check_pe(const file &f);

// Whether path names no folder, so that the loader searches for it.
bool is_bare_name(const char *path);

// The check of this platform's format on the file at path (UTF-8); "" as
// well for a bare name and when the file cannot be read here (the loader
// then says why).
std::string check_file(const char *path);

}  // namespace rzh::image
