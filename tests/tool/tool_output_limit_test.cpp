// The filter's --limit (the first rows kept, whatever the number of jobs,
// reading little of the input) and its --output file (nothing left beside
// it by a run killed outright, other links to the old file untouched).

#include "tests/tool/tool_fixture.h"

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// The records of the tool's output, each with its line end: in CSV a line
// break inside quotes is data (a doubled quote flips twice); JSON Lines and
// TSV are a line each.
std::vector<std::string> records(const std::string &text, bool lines) {
    std::vector<std::string> out;
    bool quoted = false;
    for (size_t at = 0, start = 0; at < text.size(); at++) {
        if (text[at] == '"' && !lines) quoted = !quoted;
        if (text[at] != '\n' || quoted) continue;
        out.push_back(text.substr(start, at + 1 - start));
        start = at + 1;
    }
    return out;
}

// Rows of id, v (id % 7) and a text that is now and then quoted over a
// line break, about 2 MB: several blocks for every number of jobs.
std::string numbered_rows(int count) {
    std::string csv = "id,v,w\n";
    for (int i = 1; i <= count; i++) {
        csv += std::to_string(i) + "," + std::to_string(i % 7) + ",";
        csv += i % 5 == 0 ? "\"line, and\nanother " + std::to_string(i) + "\"\n" : "text " + std::to_string(i) + "\n";
    }
    return csv;
}

struct limit_case {
    std::vector<std::string> args;      // besides --where and --limit
    const char *where;
    long long limit;
};

TEST_F(Tool, TheLimitKeepsTheFirstRowsKeptWithEveryNumberOfJobs) {
    const std::string csv = numbered_rows(75000);
    const std::string file = write("rows.csv", csv);
    const limit_case cases[] = {
        {{}, "v = 3", 5000},                            // spans blocks
        {{"--invert"}, "v = 3", 40000},
        {{"--json"}, "id > 0", 70000},
        {{"--columns", "w"}, "id > 0", 100},
        {{"--tsv"}, "\"id,v,w\" is not null", 3000},  // one column, and no quotes: a quoted line break ends a record
        {{}, "v = 3", 0},                               // the header alone
        {{}, "v = 3", 1000000},                         // more than there are: every one
        {{}, "id = 74999", 1},                         // in the last block
    };
    for (const limit_case &c : cases) {
        std::vector<std::string> args{"filter", "--where", c.where, "--jobs", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(file);
        const run_result all = run(args);
        ASSERT_EQ(all.status, 0) << all.err;
        const bool json = c.args == std::vector<std::string>{"--json"};
        const std::vector<std::string> kept = records(all.out, json || c.args == std::vector<std::string>{"--tsv"});
        const size_t header = json ? 0 : 1, let_out = static_cast<size_t>(std::min<long long>(c.limit, static_cast<long long>(kept.size() - header)));
        std::string expected;
        for (size_t i = 0; i < header + let_out; i++) expected += kept[i];
        args.insert(args.begin() + 1, {"--limit", std::to_string(c.limit)});
        for (const char *jobs : {"1", "3"}) {
            SCOPED_TRACE(std::string(c.where) + ", --limit " + std::to_string(c.limit) + ", --jobs " + jobs);
            args[6] = jobs;
            const run_result limited = run(args);
            EXPECT_EQ(limited.status, 0) << limited.err;
            EXPECT_TRUE(limited.out == expected) << limited.out.size() << " bytes, expected " << expected.size();
        }
        // Counted: as many as the limit lets out.
        args.insert(args.begin() + 1, "--count");
        const run_result counted = run(args);
        EXPECT_EQ(counted.out, std::to_string(let_out) + "\n") << c.where;
        // Standard input, split among one thread per core.
        args.pop_back();
        args.erase(args.begin() + 1);
        args[6] = "0";
        const run_result piped = run(args, csv);
        EXPECT_TRUE(piped.out == expected) << c.where << ", " << c.limit << ": " << piped.err;
    }
}

// The limit ends the run as one thread's reading would end there: a bad
// record after the last row it lets out is never read, and the files after
// it are not opened; -n is --limit.
TEST_F(Tool, TheLimitEndsTheRunBeforeWhatComesAfter) {
    const std::string bad = write("bad.csv", "a\n1\n2\nx,y\n3\n");
    const std::string a = write("a.csv", "a\n1\n2\n3\n"), b = write("b.csv", "a\n4\n5\n6\n");
    const std::string missing = dir + "/missing.csv";
    // The same in a later block, after rows kept in the blocks before.
    std::string rows = "a\n";
    for (int i = 1; i <= 300000; i++) rows += std::to_string(i) + "\n";
    const std::string long_bad = write("long_bad.csv", rows + "x,y\n" + rows.substr(2));
    struct run_case {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{"--limit", "2", bad}, 0, "a\n1\n2\n"},
        {{"--limit", "3", bad}, 2, "a\n1\n2\n"},          // the bad record is the third row
        {{"--limit", "2", "--count", bad}, 0, "2\n"},
        {{"-n", "4", a, b}, 0, "a\n1\n2\n3\n4\n"},
        {{"--limit", "3", a, missing}, 0, "a\n1\n2\n3\n"},
        {{"--limit", "4", a, missing}, 1, "a\n1\n2\n3\n"},
        {{"--limit", "5", "--invert", a, b}, 0, "a\n"},   // a > 0 holds for every row
        {{"--limit", "2", "--json", b, a}, 0, "{\"a\":4}\n{\"a\":5}\n"},
        {{"--limit", "300000", long_bad}, 0, rows},
        {{"--limit", "300001", long_bad}, 2, rows},
        {{"--limit", "300000", "--count", long_bad}, 0, "300000\n"},
    };
    for (const run_case &c : cases)
        for (const char *jobs : {"1", "3"}) {
            std::vector<std::string> args{"filter", "--where", "a > 0", "--jobs", jobs};
            args.insert(args.end(), c.args.begin(), c.args.end());
            SCOPED_TRACE(testing::PrintToString(args));
            const run_result r = run(args);
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_TRUE(r.out == c.out) << r.out.substr(0, 200);
        }
}

TEST_F(Tool, TheLimitIsACountOfRows) {
    for (const char *given : {"-1", "x", "", "1.5", "+3", " 3", "99999999999999999999"}) {
        const run_result r = run({"filter", "--where", "a > 0", "--limit", given}, "a\n1\n");
        EXPECT_EQ(r.status, 2) << given;
        EXPECT_NE(r.err.find("--limit takes a number of rows, 0 or more, not '" + std::string(given) + "'"),
                  std::string::npos) << r.err;
    }
}

#ifndef _WIN32
std::string tool_command() { return testing_support::shell_quote(RURAZIZ_TOOL_PATH); }

// A pipe that never ends: the run ends at the limit, as head does.
TEST_F(Tool, TheLimitEndsARunOnAnEndlessPipe) {
    for (const char *jobs : {"1", "4"}) {
        const testing_support::captured_run r = testing_support::run_shell("{ echo n; yes 1; } | timeout 60 " + tool_command() + " filter --jobs " + jobs +
                                         " --limit 3 --where 'n = 1' 2>&1");
        EXPECT_EQ(r.status, 0) << jobs;
        EXPECT_EQ(r.out, "n\n1\n1\n1\n") << jobs;
    }
}

// A file on standard input is read on from where the tool left it, so what
// the shell's next command finds there says how much the tool read: a few
// blocks, not the whole file, with every number of jobs.
TEST_F(Tool, TheLimitReadsLittleOfTheInput) {
    std::string csv = "id,v,w\n";
    const std::string filler(100, 'x');
    while (csv.size() < (size_t{24} << 20)) csv += std::to_string(csv.size()) + "," + std::to_string(csv.size() % 7) + "," + filler + "\n";
    const std::string file = write("big.csv", csv);
    for (const char *jobs : {"1", "2", "4", "0"}) {
        const testing_support::captured_run r = testing_support::run_shell("{ " + tool_command() + " filter --jobs " + jobs +
                                         " --limit 10 --where 'v = 3' > /dev/null && wc -c; } < " + testing_support::shell_quote(file));
        ASSERT_EQ(r.status, 0) << jobs;
        const long long read = static_cast<long long>(csv.size()) - std::stoll(r.out);
        EXPECT_LT(read, 4ll << 20) << jobs << " jobs read " << read << " bytes";
    }
}

// --output replaces the name: another hard link to the old file keeps the
// old content, and nothing but the output is left in the directory.
TEST_F(Tool, TheOutputReplacesTheNameNotTheOldFile) {
    std::filesystem::create_directory(dir + "/target");
    const std::string out = dir + "/target/out.csv", other = dir + "/target/other.csv";
    write("target/out.csv", "old\n");
    std::filesystem::create_hard_link(out, other);
    const run_result r = run({"filter", "--where", "a > 1", "-o", out}, "a\n1\n2\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read(out), "a\n2\n");
    EXPECT_EQ(read(other), "old\n");
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir + "/target")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"other.csv", "out.csv"}));
}
#endif

#ifdef __linux__
// Whether the process has a file open in directory (as /proc shows it).
bool has_file_in(pid_t pid, const std::string &directory) {
    std::error_code ignored;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto &fd : std::filesystem::directory_iterator(fds, ignored)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), ignored).string();
        if (target.rfind(directory + "/", 0) == 0) return true;
    }
    return false;
}

// Killed outright while it writes --output: the directory holds the old
// output as it was and nothing else, where a named temporary file would
// have been left.
TEST_F(Tool, ARunKilledWhileItWritesLeavesNoFile) {
    const std::string target = std::filesystem::canonical(dir).string() + "/target";
    std::filesystem::create_directory(target);
    write("target/out.csv", "as it was\n");
    const std::string out = target + "/out.csv";
    testing_support::started_child child =
        testing_support::start_child(RURAZIZ_TOOL_PATH, {"filter", "--jobs", "1", "--where", "a > 0", "-o", out});
    ASSERT_GT(child.pid, 0);
    std::signal(SIGPIPE, SIG_IGN);
    // Rows enough to be written out to the file, not only buffered.
    std::string rows = "a\n";
    while (rows.size() < (size_t{1} << 20)) rows += "12345\n";
    EXPECT_EQ(::write(child.input, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!has_file_in(child.pid, target) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(has_file_in(child.pid, target)) << "the tool never opened its output";
    kill(child.pid, SIGKILL);
    const int status = testing_support::wait_child(&child);
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(target)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out.csv"});
    EXPECT_EQ(read(out), "as it was\n");
}
#endif

}  // namespace
