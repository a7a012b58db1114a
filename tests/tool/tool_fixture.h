// The fixture of the tool's tests: a scratch directory of its own for
// each test, files written into it, and the tool run as a subprocess with
// both outputs captured.
#pragma once

#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// In a named namespace: GoogleTest wants one fixture class for the suite
// Tool, whichever of the tool's test files a test is in.
namespace tool_testing {

struct run_result {
    std::string out;
    std::string err;
    int status;
};

class Tool : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path path = std::filesystem::temp_directory_path() /
            (std::string("ruraziz-tool-") + test->name() + "-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path);
        dir = path.string();
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::string write(const std::string &name, const std::string &content) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Runs the tool directly (no shell reads the arguments), with input on
    // standard input and both outputs captured in files.
    run_result run(const std::vector<std::string> &args, const std::string &input = "",
                   const std::string &output = "") {
        const std::string in_file = write("stdin", input);
        const std::string out_file = output.empty() ? dir + "/out" : output, err_file = dir + "/err";
        const int status = testing_support::run_child(RURAZIZ_TOOL_PATH, args, {in_file, out_file, err_file});
        return {output.empty() ? read(out_file) : "", read(err_file), status};
    }
    static std::string read(const std::string &path) {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
};

}  // namespace tool_testing

using tool_testing::run_result;
using tool_testing::Tool;
