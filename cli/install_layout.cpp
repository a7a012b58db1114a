#include "cli/install_layout.h"
#include "cli/os.h"

namespace cli {
namespace {

// A build tree keeps both beside the program; an install puts them where
// GNUInstallDirs says, given here relative to the program's directory. The
// build tree's file wins when it is there, else the installed one (which a
// failed open then names).
std::string locate(const std::string &in_build_tree, const std::string &installed) {
    const std::string dir = os::program_directory();
    const std::string beside = dir + in_build_tree;
    return os::is_readable(beside) ? beside : dir + installed;
}

}  // namespace

std::string default_module_path() {
    return locate(os::module_file_name, RURAZIZ_BIN_TO_MODULE "/" + std::string(os::module_file_name));
}

std::string bundled_sample_path() { return locate("sample/people.csv", RURAZIZ_BIN_TO_DATA "/people.csv"); }

}  // namespace cli
