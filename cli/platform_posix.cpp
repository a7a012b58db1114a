// The command-line host on POSIX systems: bytes are bytes, file names are
// UTF-8 already.

#include "cli/platform.h"

#include <climits>
#include <unistd.h>

namespace cli {

const char module_file_name[] = "ruraziz.so";

std::vector<std::string> program_arguments(int argc, char **argv) {
    return {argv + 1, argv + argc};
}

void use_binary_streams() {}

std::string program_directory() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    const std::string program(path, static_cast<size_t>(n));
    return program.substr(0, program.rfind('/') + 1);
}

FILE *open_file(const std::string &path, const char *mode) {
    return std::fopen(path.c_str(), mode);
}

bool is_readable(const std::string &path) {
    return access(path.c_str(), R_OK) == 0;
}

}  // namespace cli
