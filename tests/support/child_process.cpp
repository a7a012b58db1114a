// The captured form of run_child, the same on every platform: the three
// streams go through files in a directory of this run's own.

#include "tests/support/child_process.h"

#include <filesystem>
#include <fstream>
#include <random>

namespace testing_support {
namespace {

std::string file_text(const std::filesystem::path &path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

}  // namespace

captured_run run_captured(const std::string &program, const std::vector<std::string> &args,
                          const std::string &input) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ruraziz-run-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    std::ofstream(dir / "in", std::ios::binary) << input;
    const int status = run_child(program, args, {(dir / "in").string(), (dir / "out").string(), (dir / "err").string()});
    captured_run result{file_text(dir / "out"), file_text(dir / "err"), status};
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return result;
}

}  // namespace testing_support
