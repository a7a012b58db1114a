// --jobs: any number of threads gives the output and the errors of one.

#include "tests/support/child_process.h"
#include "tests/tool/tool_fixture.h"
#include "tests/tool/random_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

#ifndef _WIN32
using testing_support::run_shell;
using testing_support::shell_quote;
#endif

TEST_F(Tool, EveryNumberOfJobsGivesTheSameOutput) {
    const random_table t = make_random_table(11, 30000);
    ASSERT_GT(t.csv.size(), 3u << 20);               // several blocks for every number of jobs
    const std::string csv = write("random.csv", t.csv);
    const std::vector<std::vector<std::string>> queries = {
        {"--where", "f is not null"},
        {"--where", "f like '%\"%' or g =* 'Bo'", "--columns", "g,id"},
        {"--where", "id between 1000 and 20000 and not g like '%,%'", "--count"},
    };
    for (const auto &query : queries) {
        SCOPED_TRACE(query[1]);
        std::vector<std::string> args{"filter", csv, "--jobs", "1"};
        args.insert(args.end(), query.begin(), query.end());
        const run_result one = run(args);
        ASSERT_EQ(one.status, 0) << one.err;
        for (const char *jobs : {"2", "3", "8", "16"}) {
            args[3] = jobs;
            const run_result many = run(args);
            EXPECT_EQ(many.status, 0) << jobs << many.err;
            EXPECT_TRUE(many.out == one.out) << jobs << " jobs: " << many.out.size() << " bytes, one job: " << one.out.size();
        }
        // Standard input too, read on after the header's reader by the threads.
        std::vector<std::string> piped(args.begin(), args.end());
        piped.erase(piped.begin() + 1);
        piped[2] = "5";
        const run_result from_input = run(piped, t.csv);
        EXPECT_EQ(from_input.status, 0) << from_input.err;
        EXPECT_TRUE(from_input.out == one.out) << "standard input: " << from_input.out.size() << " bytes";
    }
    const run_result all = run({"filter", csv, "--jobs", "4", "--where", "f is not null"});
    EXPECT_TRUE(all.out == t.expected);
#ifndef _WIN32
    // A pipe, with --jobs 0 (one thread per core).
    const std::string command = "cat " + shell_quote(csv) + " | " + shell_quote(RURAZIZ_TOOL_PATH) +
                                " filter --jobs 0 --where 'f is not null' > " + shell_quote(dir + "/piped");
    ASSERT_EQ(run_shell(command).status, 0);
    EXPECT_TRUE(read(dir + "/piped") == t.expected);
#endif
}

TEST_F(Tool, AnErrorNamesTheSameLineWithAnyNumberOfJobs) {
    const random_table t = make_random_table(5, 15000);
    struct {
        std::string tail;                // after the random records
        const char *where;
        const char *message;
        bool more_after = true;          // the random records again after the tail
    } cases[] = {
        {"1,\"a\nb\nc\",x\n2,y\n", "f is not null", "expected 3 fields, found 2"},
        {"1,\"a\"b,c\n", "f is not null", "unexpected character after a closing quote"},
        {"1,\"never closed,x\nmore\n", "f is not null", "unterminated quoted field", false},
        {"1,a,b#\n", "f like g escape '#'", "escape character"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const std::string csv = write("bad.csv", t.csv + c.tail + (c.more_after ? t.csv.substr(t.csv.find('\n') + 1) : ""));
        const run_result one = run({"filter", csv, "--jobs", "1", "--where", c.where});
        EXPECT_EQ(one.status, 2);
        EXPECT_NE(one.err.find(c.message), std::string::npos) << one.err;
        for (const char *jobs : {"2", "5"}) {
            const run_result many = run({"filter", csv, "--jobs", jobs, "--where", c.where});
            EXPECT_EQ(many.status, 2);
            EXPECT_EQ(many.err, one.err);
            EXPECT_TRUE(many.out == one.out) << "rows before the bad record differ";
        }
    }
}

// A record just over the longest one read is refused alike by one thread
// and by many (a block in memory could have held it).
TEST_F(Tool, ARecordTooLongIsRefusedByAnyNumberOfJobs) {
    const std::string file = write("long.csv", "a,b\n1,2\n3," + std::string((size_t{513} << 19), 'x') + "\n5,6\n");
    const run_result one = run({"filter", "--jobs", "1", "--where", "a > 0", file});
    const run_result eight = run({"filter", "--jobs", "8", "--where", "a > 0", file});
    EXPECT_EQ(one.status, 2);
    EXPECT_NE(one.err.find("long.csv:3: a record longer than 256 MiB"), std::string::npos) << one.err;
    EXPECT_EQ(eight.status, one.status);
    EXPECT_EQ(eight.err, one.err);
    EXPECT_EQ(eight.out, one.out);
}

}  // namespace
