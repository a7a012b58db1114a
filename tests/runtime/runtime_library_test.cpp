// The shared runtime as a program links it: it exports the C API of
// ruraziz/host.h, every function declared there and nothing else, under
// the soname its major version gives.

#include "tests/support/child_process.h"

#include <ruraziz/host.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

using testing_support::run_shell;
using testing_support::shell_quote;

// The export list is piped from nm into awk, so the tools run through the shell.
const std::string library_path = shell_quote(RURAZIZ_RUNTIME_LIBRARY_PATH);

std::set<std::string> lines_of(const std::string &text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.insert(line);
    return lines;
}

// Every name the header declares as a function, its comments left out.
std::set<std::string> header_functions() {
    std::ifstream in(RURAZIZ_SOURCE_DIR "/include/ruraziz/host.h");
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    std::string code;
    for (size_t at = 0; at < header.size();) {
        const size_t open = std::min(header.find("/*", at), header.size());
        code.append(header, at, open - at).push_back(' ');
        const size_t close = header.find("*/", open);
        at = close == std::string::npos ? header.size() : close + 2;
    }
    const std::regex call(R"(\b(rzh_\w+)\s*\()");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(code.begin(), code.end(), call); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

TEST(RuntimeLibrary, ExportsExactlyTheHeadersFunctions) {
    const std::set<std::string> declared = header_functions();
    ASSERT_TRUE(declared.count("rzh_like") && declared.count("rzh_dump_tree")) << "header not read";
    const testing_support::captured_run nm =
        run_shell("nm -D --defined-only " + library_path + " | awk '{print $NF}'");
    ASSERT_EQ(nm.status, 0) << nm.out;
    EXPECT_EQ(lines_of(nm.out), declared);
}

TEST(RuntimeLibrary, SonameCarriesTheMajorVersion) {
    const testing_support::captured_run out = run_shell("readelf -d " + library_path);
    ASSERT_EQ(out.status, 0) << out.out;
    const std::string soname = "libruraziz_runtime.so." + std::to_string(RZH_VERSION_MAJOR);
    EXPECT_NE(out.out.find("Library soname: [" + soname + "]"), std::string::npos) << out.out;
    // The file itself is named for the whole package version.
    const testing_support::captured_run file = run_shell("readlink -f " + library_path);
    ASSERT_EQ(file.status, 0) << file.out;
    EXPECT_NE(file.out.find("/libruraziz_runtime.so." RURAZIZ_PACKAGE_VERSION "\n"), std::string::npos) << file.out;
}

}  // namespace
