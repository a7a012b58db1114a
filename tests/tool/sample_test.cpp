// The bundled sample and the headline example that the README and --help
// show on it.

#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

#ifndef _WIN32
using testing_support::run_shell;
using testing_support::shell_quote;
#endif

const std::string tool = RURAZIZ_TOOL_PATH;
const std::string source_dir = RURAZIZ_SOURCE_DIR;
const std::string sample = source_dir + "/cli/sample/people.csv";

// Rows the tool keeps from the sample, header not counted; -1 on failure.
long rows_kept(const std::string &where) {
    const testing_support::captured_run r = testing_support::run_captured(tool, {"filter", "--where", where, sample});
    if (r.status != 0) return -1;
    long lines = 0;
    for (const char c : r.out) lines += c == '\n';
    return lines - 1;
}

std::string file_text(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// The expression of the first `filter --where "..."` in a text.
std::string first_where(const std::string &text) {
    const std::string lead = "filter --where \"";
    const size_t start = text.find(lead);
    if (start == std::string::npos) return "";
    const size_t begin = start + lead.size();
    return text.substr(begin, text.find('"', begin) - begin);
}

struct headline_case {
    const char *shown_in;
    std::string text;
};

TEST(Sample, HeadlineExampleSelectsRowsThroughBothConditions) {
    const headline_case cases[] = {
        {"README.md", file_text(source_dir + "/README.md")},
        {"--help", testing_support::run_captured(tool, {"--help"}).out},
    };
    for (const headline_case &c : cases) {
        SCOPED_TRACE(c.shown_in);
        const std::string where = first_where(c.text);
        const size_t or_at = where.find(" or ");
        ASSERT_NE(or_at, std::string::npos) << "no 'A or B' example: " << where;
        const long both = rows_kept(where);
        const long left = rows_kept(where.substr(0, or_at));
        const long right = rows_kept(where.substr(or_at + 4));
        ASSERT_GE(left, 0) << where;
        ASSERT_GE(right, 0) << where;
        // Each half keeps rows that the other does not.
        EXPECT_GT(both, left) << where;
        EXPECT_GT(both, right) << where;
    }
}

TEST(Sample, FilterOnATerminalReadsTheBundledSample) {
#ifdef _WIN32
    GTEST_SKIP() << "script(1) makes a POSIX terminal; Wine gives the tool none";
#else
    if (run_shell("command -v script").status != 0) GTEST_SKIP() << "no script(1) for a terminal";
    const std::string inner = shell_quote(tool) + " filter --where 'id = 1 or id = 400'";
    const testing_support::captured_run r = run_shell("cd / && script -qec " + shell_quote(inner) + " /dev/null");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string sample_text = file_text(sample);
    const std::string header = sample_text.substr(0, sample_text.find('\n'));
    EXPECT_NE(r.out.find(header), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n1,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n400,"), std::string::npos) << r.out;
#endif
}

}  // namespace
