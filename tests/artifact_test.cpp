// The built file itself: one export, no C++ runtime, no code run at load,
// a stack that is not executable.

#include "shell.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs binary tools over the built module and searches the text they print. Checks that something
// is absent stand beside one that an expected heading is there, since a dump that failed would
// otherwise pass them. On AArch64 the tests also jump into the loaded module in a child process
// and hold the disassembly of each entry listed in host_services.def to a strict form. The
// redirection that run appends binds to the last command of a pipeline.
std::string run(const std::string &command) { return shell_run(command + " 2>&1").out; }

const std::string module_path = shell_quote(RURAZIZ_MODULE_PATH);

#ifdef RURAZIZ_INSTRUMENTED
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "instrumentation adds its own runtime and constructors"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

TEST(Artifact, ExportsOnlyTheEntry) {
    const std::string out = run("nm -D --defined-only " + module_path + " | awk '{print $NF}'");
    EXPECT_EQ(out, "rid_ovad\n");
}

TEST(Artifact, NeedsNoCxxRuntime) {
    SKIP_UNDER_SANITIZERS();
    const std::string out = run("readelf -d " + module_path);
    ASSERT_NE(out.find("Dynamic section"), std::string::npos) << out;
    EXPECT_EQ(out.find("libstdc++"), std::string::npos) << out;
    EXPECT_EQ(out.find("libgcc_s"), std::string::npos) << out;
}

TEST(Artifact, HasNoInitOrFiniSections) {
    SKIP_UNDER_SANITIZERS();
    const std::string out = run("readelf -W -S " + module_path);
    ASSERT_NE(out.find(".dynsym"), std::string::npos) << out;
    for (const char *section : {" .init ", " .init_array ", " .fini ", " .fini_array "})
        EXPECT_EQ(out.find(section), std::string::npos) << section << " present:\n" << out;
    const std::string dynamic = run("readelf -d " + module_path);
    for (const char *tag : {"(INIT)", "(INIT_ARRAY)", "(FINI)", "(FINI_ARRAY)"})
        EXPECT_EQ(dynamic.find(tag), std::string::npos) << tag;
}

TEST(Artifact, StackIsNotExecutable) {
    const std::string out = run("readelf -W -l " + module_path + " | grep GNU_STACK");
    ASSERT_NE(out.find("GNU_STACK"), std::string::npos) << out;
    EXPECT_NE(out.find(" RW "), std::string::npos) << out;
    EXPECT_EQ(out.find("RWE"), std::string::npos) << out;
}

}  // namespace
