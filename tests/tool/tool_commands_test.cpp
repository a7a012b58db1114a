// The commands other than filter (list, dump, like, sounds-like) and the
// command line itself: help, UTF-8 arguments, --module.

#include "tests/support/child_process.h"
#include "tests/tool/tool_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

#ifndef _WIN32
using testing_support::run_shell;
using testing_support::shell_quote;
#endif

TEST_F(Tool, ListGolden) {
    const run_result r = run({"list", "name like 'R%' and (age > 60 or city = 'Boston') and "
                                      "(city like 'San%' escape '#' or city like 'Los%' or city "
                                      "like 'New%' or city like 'Fort%' or id = 12345)"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "WHERE clause (4 lines):\n"
                     "WHERE name like 'R%'\n"
                     "  and (age > 60 or city = 'Boston')\n"
                     "  and (city like 'San%' escape '#' or city like 'Los%' or city like 'New%' or\n"
                     "      city like 'Fort%' or id = 12345)\n");
}

TEST_F(Tool, DumpGolden) {
    const run_result r = run({"dump", "name =* 'Smith' or not city like 'San%'"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "   3                      /-VAR----(name)\n"
                     "   2            /-SOUNDS-|\n"
                     "   4           |          \\-STR----('Smith')\n"
                     "   1  --OR-----|\n"
                     "   7           |                    /-VAR----(city)\n"
                     "   6           |          /-LIKE---|\n"
                     "   8           |         |          \\-STR----('San%')\n"
                     "   5            \\-NOT----|\n");
}

TEST_F(Tool, DumpNamesInBetweenAndIsNull) {
    const run_result r = run({"dump", "x not in (1, 'a') or y between 2 and 3 or z is not null"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "   3                      /-VAR----(x)\n"
                     "   2            /-NOTIN--|\n"
                     "   4           |         |--NUM----(1)\n"
                     "   5           |          \\-STR----('a')\n"
                     "   1  --OR-----|\n"
                     "   7           |          /-VAR----(y)\n"
                     "   6           |--BETWEEN|\n"
                     "   8           |         |--NUM----(2)\n"
                     "   9           |          \\-NUM----(3)\n"
                     "  11           |          /-VAR----(z)\n"
                     "  10            \\-NOTNULL|\n");
}

TEST_F(Tool, OperatorsAlone) {
    EXPECT_EQ(run({"like", "--escape", "#", "a#%b%", "a%bc", "axb", "a%b  "}).out, "1\n0\n1\n");
    EXPECT_EQ(run({"like", "a#%b%", "--escape=#", "a%bc", "axb"}).out, "1\n0\n");     // options anywhere
    EXPECT_EQ(run({"like", "--", "-%", "-5", "5-"}).out, "1\n0\n");                 // -- ends them
    EXPECT_EQ(run({"sounds-like", "Ashcraft", "Ashcroft"}).out, "1\n");
    EXPECT_EQ(run({"sounds-like", "Lee", "Lloyd"}).out, "0\n");
}

// Arguments and file names reach the tool as UTF-8 on every platform (on
// Windows through the wide command line and wide file names).
TEST_F(Tool, Utf8ArgumentsAndFileNames) {
    const std::string e_acute = "\xC3\xA9", snowman = "\xE2\x98\x83";
    EXPECT_EQ(run({"like", "caf_", "caf" + e_acute, "cafe" + e_acute}).out, "1\n0\n");
    EXPECT_EQ(run({"like", "%" + snowman + "%", "a" + snowman + "b", "ab"}).out, "1\n0\n");
    const std::string name = "caf" + e_acute + "-" + snowman + ".csv";
    const std::u8string wide_name(name.begin(), name.end());
    std::ofstream(std::filesystem::path(dir) / std::filesystem::path(wide_name), std::ios::binary)
        << "city,n\nS" + e_acute + "te,1\nRome,2\n";
    const std::u8string full = (std::filesystem::path(dir) / std::filesystem::path(wide_name)).u8string();
    const run_result r = run({"filter", "--where", "city like 'S_te'", std::string(full.begin(), full.end())});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "city,n\nS" + e_acute + "te,1\n");
}

TEST_F(Tool, HelpListsTheCommands) {
    const run_result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char *command : {"filter", "list", "dump", "like", "sounds-like"})
        EXPECT_NE(r.out.find(command), std::string::npos) << command;
    EXPECT_EQ(run({"filter", "--help"}).out.rfind("usage: ruraziz-host filter", 0), 0u);
}

#ifndef _WIN32
// --module takes a file as any path on the command line does: a name
// without a directory is in the current one, and goes through the same
// check of its headers as any other (a copy cut short is refused as such).
TEST_F(Tool, ModuleNamedWithoutADirectoryIsInTheCurrentOne) {
    const std::string module = read((std::filesystem::path(RURAZIZ_TOOL_PATH).parent_path() / "ruraziz.so").string());
    ASSERT_GT(module.size(), 4096u);
    write("whole.so", module);
    write("cut.so", module.substr(0, 1000));
    // The shell changes the directory the tool starts in.
    const auto in_dir = [&](const std::string &name) {
        return run_shell("cd " + shell_quote(dir) + " && " + shell_quote(RURAZIZ_TOOL_PATH) + " --module " + name +
                         " like a a 2>&1");
    };
    const testing_support::captured_run whole = in_dir("whole.so");
    EXPECT_EQ(whole.status, 0) << whole.out;
    EXPECT_EQ(whole.out, "1\n");
    const testing_support::captured_run cut = in_dir("cut.so");
    EXPECT_EQ(cut.status, 2) << cut.out;
    EXPECT_NE(cut.out.find("the file is cut short"), std::string::npos) << cut.out;
}
#endif

}  // namespace
