// Reading CSV: the dialects other programs write, headers, blank and ragged
// lines, records across buffer boundaries, several files and --union.

#include "tests/support/child_process.h"
#include "tests/tool/tool_fixture.h"
#include "tests/tool/random_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

#ifndef _WIN32
using testing_support::run_shell;
using testing_support::shell_quote;
#endif

TEST_F(Tool, FilesOtherToolsRead) {
    struct {
        std::vector<std::string> options;
        std::string input, out;
    } cases[] = {
        {{}, "\xEF\xBB\xBFid,v\n1,a\n", "id,v\n1,a\n"},                       // byte-order mark
        {{}, "id,v\n1,a\n\n", "id,v\n1,a\n"},                                 // blank last line
        {{}, "id,v\r\n\r\n1,a\r\n\r\n\r\n2,b\r\n", "id,v\n1,a\n2,b\n"},       // blank lines anywhere
        {{}, "id,v\n1,5'10\"\n2,a\"b\"\n", "id,v\n1,\"5'10\"\"\"\n2,\"a\"\"b\"\"\"\n"},  // bare quotes
        {{}, "id,v\n1,\"x\ny\"\n2,b", "id,v\n1,\"x\ny\"\n2,b\n"},               // no line end at the end
        {{}, "id,v\n1,\n2,", "id,v\n1,\n2,\n"},
        {{"--delimiter", ";"}, "id;v\n1;a,b\n", "id;v\n1;a,b\n"},
        {{"-d", "|"}, "id|v\n1|\"a|b\"\n", "id|v\n1|\"a|b\"\n"},
        {{"--tsv"}, "id\tv\n1\ta b,c\n", "id\tv\n1\ta b,c\n"},
        {{"-d", "\\t"}, "id\tv\n1\t\"x\ty\"\n", "id\tv\n1\t\"x\ty\"\n"},
        {{"--no-header"}, "1,a\n2,b\n", "1,a\n2,b\n"},
        {{"--allow-ragged"}, "id,v,w\n1\n2,b,c,d\n", "id,v,w\n1,,\n2,b,c,d\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        std::vector<std::string> args{"filter", "--where", "id > 0"};
        if (std::find(c.options.begin(), c.options.end(), "--no-header") != c.options.end()) args[2] = "c1 > 0";
        args.insert(args.end(), c.options.begin(), c.options.end());
        const run_result r = run(args, c.input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(Tool, RaggedRowsPaddedAreNull) {
    const run_result r = run({"filter", "--allow-ragged", "--where", "w is null", "--columns", "w,1"}, "id,v,w\n1\n2,b,c\n3,x\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "w,id\n,1\n,3\n");
}

// Only the same bytes repeat a name: a, A and a_2 are three columns and
// come out as they came in; a name that matches only in letter case is
// not taken for the column.
TEST_F(Tool, ARepeatedHeaderNameIsRenamedWithOneWarning) {
    const run_result r = run({"filter", "--where", "name_2 = 'y' or Name = 'x'"}, "id,name,name,Name\n1,x,y,z\n2,x,v,w\n3,x,x,x\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "id,name,name_2,Name\n1,x,y,z\n3,x,x,x\n");
    EXPECT_EQ(r.err, "ruraziz-host: warning: standard input: repeated column names renamed: "
                     "name (column 3) to name_2\n");
    const run_result cased = run({"filter", "--where", "a_2 = 3", "--columns", "a_2,A,a"}, "a,A,a_2\n1,2,3\n");
    ASSERT_EQ(cased.status, 0) << cased.err;
    EXPECT_EQ(cased.out, "a_2,A,a\n3,2,1\n");
    EXPECT_EQ(cased.err, "");
    const run_result repeated = run({"filter", "--where", "a_3 = 2"}, "a,a,a_2\n1,2,3\n");
    EXPECT_EQ(repeated.out, "a,a_3,a_2\n1,2,3\n") << repeated.err;
    for (const char *where : {"ID = 2", "\"ID\" = 2"}) {
        const run_result only_case = run({"filter", "--where", where}, "id,x\n1,2\n");
        EXPECT_EQ(only_case.status, 2);
        EXPECT_NE(only_case.err.find("unknown column 'ID'"), std::string::npos) << only_case.err;
        EXPECT_NE(only_case.err.find("(did you mean \"id\"?)"), std::string::npos) << only_case.err;
    }
    const run_result selected = run({"filter", "--where", "id = 1", "--columns", "X"}, "id,x\n1,2\n");
    EXPECT_EQ(selected.status, 2);
    EXPECT_NE(selected.err.find("no column 'X'"), std::string::npos) << selected.err;
    EXPECT_NE(selected.err.find("(did you mean \"x\"?)"), std::string::npos) << selected.err;
    const run_result unknown = run({"filter", "--where", "nam = 1"}, "name,name\n1,2\n");
    EXPECT_NE(unknown.err.find("the columns are: name, name_2"), std::string::npos) << unknown.err;
}

// In a file of one column a blank line is a row with one empty field, and
// a row whose only output field is empty is written "" so that it reads
// back as a row; with more columns blank lines are skipped.
TEST_F(Tool, ABlankLineInAOneColumnFileIsARow) {
    const std::string one_column = "x\n1\n\n2\r\n\r\n";
    const std::string file = write("one.csv", one_column);
    std::string many_lines = "x\n";
    for (int i = 0; i < 200000; i++) many_lines += "12345\n\n";
    struct {
        std::vector<std::string> args;
        std::string input, out;
    } cases[] = {
        {{"--where", "x is null"}, one_column, "x\n\"\"\n\"\"\n"},
        {{"--where", "x is null or x is not null", "--count"}, one_column, "4\n"},
        {{"--where", "x is null", "--jobs", "3", file}, "", "x\n\"\"\n\"\"\n"},
        {{"--where", "c1 is null", "--no-header"}, one_column, "\"\"\n\"\"\n"},
        {{"--where", "c1 is null or c1 = 1", "--no-header"}, "\n\n1\n", "\"\"\n\"\"\n1\n"},   // before the first record too
        {{"--where", "x = 1", "--columns", "y"}, "x,y\n1,\n2,\n", "y\n\"\"\n"},
        {{"--where", "a is not null", "--count"}, "a,b\n1,2\n\n3,4\n", "2\n"},
        {{"--where", "x is null or x is not null", "--count"}, many_lines, "400000\n"},   // beyond one buffer
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args{"filter"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const run_result r = run(args, c.input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(Tool, ReadsEveryRecordAcrossBufferBoundaries) {
    const random_table t = make_random_table(7, 25000);
    ASSERT_GT(t.csv.size(), 2u << 20);               // several buffers' worth
    const std::string csv = write("random.csv", t.csv);
    const run_result from_file = run({"filter", "--where", "f is not null", csv});
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_TRUE(from_file.out == t.expected) << "first difference at byte "
        << std::mismatch(from_file.out.begin(), from_file.out.end(), t.expected.begin(), t.expected.end()).first - from_file.out.begin();
    const run_result from_pipe = run({"filter", "--where", "f is not null"}, t.csv);
    EXPECT_TRUE(from_pipe.out == t.expected);
    const run_result counted = run({"filter", "--count", "--where", "f like '%\"%'", csv});
    EXPECT_EQ(counted.out, std::to_string(t.with_quote) + "\n") << counted.err;
}

// Each byte of a record with a doubled quote, a quoted CRLF and a CRLF end
// in turn lands on the last byte of the reader's first buffer (1 MiB).
TEST_F(Tool, ARecordSplitByTheBufferAnywhereReadsWhole) {
    const std::string record = "\"a\"\"b\",\"c\r\nd\"\r\n";
    const std::string header = "id,v\n", filler_start = "f,";
    for (size_t shift = 1; shift <= record.size() + 1; shift++) {
        SCOPED_TRACE(shift);
        const size_t before = (1u << 20) - shift;     // where the record starts
        const std::string filler = filler_start + std::string(before - header.size() - filler_start.size() - 1, 'x') + "\n";
        // The ragged row after it must be named on line 6, the lines inside counted right.
        const std::string csv = write("split.csv", header + filler + record + "z,z\nz,z,z\n");
        const run_result r = run({"filter", "--where", "id is not null", "--jobs", "1", csv});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "ruraziz-host: " + csv + ":6: expected 2 fields, found 3 (--allow-ragged pads short rows and keeps long ones)\n");
        EXPECT_TRUE(r.out == header + filler + "\"a\"\"b\",\"c\r\nd\"\nz,z\n") << r.out.substr(r.out.size() - 40);
    }
}

#ifndef _WIN32      // a named pipe holds the tool back while the file changes
// A named file is read as it was when it was opened, by one thread or
// many: rows appended meanwhile are not read, and a file cut short
// meanwhile is a read failure, not a last value cut short. The tool's
// output goes to a pipe that is not read until the file has changed, so
// the change comes while the tool is held in the middle of the file.
TEST_F(Tool, AFileThatChangesWhileReadIsReadAsItWasOpened) {
    std::string rows = "id,v\n";
    for (int i = 0; rows.size() < (size_t{48} << 20); i++) rows += std::to_string(i) + ",some text to make the row longer\n";
    std::string appended;
    for (int i = 0; i < 1000; i++) appended += "-1,appended\n";
    for (const char *jobs : {"1", "8"}) {
        for (const bool shrink : {false, true}) {
            SCOPED_TRACE(std::string("--jobs ") + jobs + (shrink ? ", cut short" : ", appended to"));
            const std::string file = write("changing.csv", rows), more = write("more.csv", appended);
            const std::string pipe = dir + "/pipe", change = shrink ? "truncate -s 30000000 " + shell_quote(file)
                                                                    : "cat " + shell_quote(more) + " >> " + shell_quote(file);
            std::remove(pipe.c_str());
            const std::string script =
                "mkfifo " + shell_quote(pipe) + " || exit 1; { " + shell_quote(RURAZIZ_TOOL_PATH) + " filter --jobs " + jobs +
                " --where 'id >= -1' " + shell_quote(file) + " > " + shell_quote(pipe) + " 2> " + shell_quote(dir + "/err") +
                "; echo $? > " + shell_quote(dir + "/status") + "; } & exec 3< " + shell_quote(pipe) +
                " && dd bs=1 count=1 <&3 > " + shell_quote(dir + "/first") + " 2> /dev/null && " + change + " && cat <&3 > " +
                shell_quote(dir + "/rest") + " && wait";
            ASSERT_EQ(run_shell(script).status, 0);
            const std::string out = read(dir + "/first") + read(dir + "/rest"), err = read(dir + "/err");
            if (shrink) {
                EXPECT_EQ(read(dir + "/status"), "1\n");
                EXPECT_NE(err.find("changing.csv: read failed after"), std::string::npos) << err;
                EXPECT_NE(err.find("the file got shorter while it was read"), std::string::npos) << err;
                EXPECT_EQ(out, rows.substr(0, rows.rfind('\n', 30000000 - 1) + 1));  // every whole row before the cut
            } else {
                EXPECT_EQ(read(dir + "/status"), "0\n") << err;
                EXPECT_EQ(out, rows);
            }
        }
    }
}
#endif

// Several files are read in order under the first one's header, by one
// thread or many; a file whose header differs is an error naming both.
TEST_F(Tool, SeveralFilesInOrderWithOneHeader) {
    const std::string a = write("a.csv", "id,name\n1,Ann\n2,Bo\n"), b = write("b.csv", "id,name\n3,Cy\n"),
                      other = write("other.csv", "id,city\n4,Oslo\n"), bad = write("bad.csv", "id,name\n5\n");
    for (const char *jobs : {"1", "3"}) {
        const run_result both = run({"filter", "--jobs", jobs, "--where", "id <> 2", a, b, "-"}, "id,name\n6,Di\n");
        EXPECT_EQ(both.status, 0) << both.err;
        EXPECT_EQ(both.out, "id,name\n1,Ann\n3,Cy\n6,Di\n");
    }
    EXPECT_EQ(run({"filter", "--where", "id > 0", "--count", a, b}).out, "3\n");
    EXPECT_EQ(run({"filter", "--where", "c1 <> 'id'", "--no-header", a, b}).out, "1,Ann\n2,Bo\n3,Cy\n");
    const run_result differs = run({"filter", "--where", "id > 0", a, other});
    EXPECT_EQ(differs.status, 2);
    EXPECT_NE(differs.err.find("other.csv's header (id, city) differs from " + a + "'s (id, name)"), std::string::npos)
        << differs.err;
    const run_result broken = run({"filter", "--where", "id > 0", a, bad});
    EXPECT_EQ(broken.status, 2);
    EXPECT_NE(broken.err.find("bad.csv:2: expected 2 fields, found 1"), std::string::npos) << broken.err;
    EXPECT_EQ(run({"filter", "--where", "id > 0", "-", "-"}).status, 2);
}

// --union: the files' columns united by name, in the order first met; a
// row is empty where its file lacks a column, by one thread or many.
TEST_F(Tool, UnionUnitesHeadersThatDiffer) {
    const std::string a = write("a.csv", "id,name\n1,Ann\n2,Bo\n"), moved = write("moved.csv", "name,city,id\nCy,Rome,3\n"),
                      narrow = write("narrow.csv", "id\n4\n"), same = write("same.csv", "id,name\n5,Ed\n");
    static const struct {
        std::vector<std::string> options;
        const char *out;
    } cases[] = {
        {{"--where", "id > 1"}, "id,name,city\n2,Bo,\n3,Cy,Rome\n4,,\n5,Ed,\n"},
        {{"--where", "city is null", "--count"}, "4\n"},
        {{"--where", "city = 'Rome' or name = 'Ed'", "--columns", "city,id"}, "city,id\nRome,3\n,5\n"},
        {{"--where", "id = 4", "--json"}, "{\"id\":4,\"name\":null,\"city\":null}\n"},
        {{"--where", "name is null", "--invert", "-x", "city"}, "id,name\n1,Ann\n2,Bo\n3,Cy\n5,Ed\n"},
    };
    for (const auto &c : cases)
        for (const char *jobs : {"1", "3"}) {
            std::vector<std::string> args{"filter", "--union", "--jobs", jobs};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.insert(args.end(), {a, moved, narrow, same});
            const run_result r = run(args);
            EXPECT_EQ(r.status, 0) << c.options[1] << ": " << r.err;
            EXPECT_EQ(r.out, c.out) << c.options[1] << " with --jobs " << jobs;
        }
    // Standard input first; a name repeated in a file matched repetition by repetition.
    const run_result piped = run({"filter", "--union", "--where", "k > 0", "-", write("k.csv", "k,v,k\n3,x,4\n")}, "k,k\n1,2\n");
    EXPECT_EQ(piped.out, "k,k_2,v\n1,2,\n3,4,x\n") << piped.err;
    EXPECT_NE(piped.err.find("united header: repeated column names renamed: k (column 2) to k_2"), std::string::npos)
        << piped.err;
    // A moved file's rows are checked against its own header.
    const run_result short_row = run({"filter", "--union", "--where", "id > 0", a, write("short.csv", "name,id\nDi\n")});
    EXPECT_EQ(short_row.status, 2);
    EXPECT_NE(short_row.err.find("short.csv:2: expected 2 fields, found 1"), std::string::npos) << short_row.err;
    EXPECT_EQ(short_row.out, "id,name\n1,Ann\n2,Bo\n");
    // A later file without a header, or a missing one, stops the run before any row.
    for (const std::string &later : {write("empty.csv", ""), std::string("no-such.csv")}) {
        const run_result r = run({"filter", "--union", "--where", "id > 0", a, later});
        EXPECT_NE(r.status, 0) << later;
        EXPECT_EQ(r.out, "") << later;
    }
#ifndef _WIN32
    // A pipe after the first file cannot have its header read ahead and its rows read later.
    const testing_support::captured_run pipe = run_shell("printf 'name,id\\nCy,3\\n' | " + shell_quote(RURAZIZ_TOOL_PATH) +
                                                         " filter --union --where 'id > 0' " + shell_quote(a) + " /dev/stdin 2>&1");
    EXPECT_EQ(pipe.status, 2);
    EXPECT_EQ(pipe.out.rfind("ruraziz-host: filter: --union reads every file's header before the first row: /dev/stdin "
                             "is not a regular file", 0), 0u) << pipe.out;
#endif
    const run_result without = run({"filter", "--where", "id > 0", a, moved});
    EXPECT_NE(without.err.find("(or give --union)"), std::string::npos) << without.err;
    for (const std::vector<std::string> &refused :
         {std::vector<std::string>{"--no-header", a, moved}, {"--allow-ragged", a, moved}, {a, "-"}}) {
        std::vector<std::string> args{"filter", "--union", "--where", "id > 0"};
        args.insert(args.end(), refused.begin(), refused.end());
        const run_result r = run(args, "id\n9\n");
        EXPECT_EQ(r.status, 2) << refused[0];
        EXPECT_EQ(r.out, "") << refused[0];
    }
}

}  // namespace
