#include "tools/install_layout.h"

#include <climits>
#include <unistd.h>

namespace cli {
namespace {

// A build tree keeps both beside the program; an install puts them where
// GNUInstallDirs says, given here relative to the program's directory.
struct place {
    const char *in_build_tree;
    const char *installed;
};

constexpr place module_place{"ruraziz.so", RURAZIZ_BIN_TO_MODULE "/ruraziz.so"};
constexpr place sample_place{"sample/people.csv", RURAZIZ_BIN_TO_DATA "/people.csv"};

std::string program_directory() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    const std::string program(path, static_cast<size_t>(n));
    return program.substr(0, program.rfind('/') + 1);
}

// The build tree's file when it is there, else the installed one (which a
// failed open then names).
std::string locate(const place &p) {
    const std::string dir = program_directory();
    const std::string beside = dir + p.in_build_tree;
    return access(beside.c_str(), R_OK) == 0 ? beside : dir + p.installed;
}

}  // namespace

std::string default_module_path() { return locate(module_place); }
std::string bundled_sample_path() { return locate(sample_place); }

}  // namespace cli
