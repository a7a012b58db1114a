// What the tool writes: the output options, CSV, TSV and JSON Lines, the
// output file replaced whole, and the progress line on a terminal.

#include "tests/support/child_process.h"
#include "tests/tool/csv_writer.h"
#include "tests/tool/tool_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

#ifndef _WIN32
using testing_support::run_shell;
using testing_support::shell_quote;
#endif

TEST_F(Tool, OutputOptions) {
    const std::string csv = write("in.csv", "id,name,city\n1,Ann,Rome\n2,Bo,\"Oslo, N\"\n3,Cy,Rome\n");
    struct {
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        {{"--count"}, "2\n"},
        {{"-c", "--columns", "city"}, "2\n"},
        {{"--columns", "city, id"}, "city,id\n\"Oslo, N\",2\nRome,3\n"},
        {{"--columns", "3,name,1"}, "city,name,id\n\"Oslo, N\",Bo,2\nRome,Cy,3\n"},
        {{"--columns", "id,id"}, "id,id\n2,2\n3,3\n"},
        {{"--no-header", "--columns", "2"}, "name\nBo\nCy\n"},   // 'id' > '1' as texts
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options.back());
        const bool no_header = c.options[0] == "--no-header";
        std::vector<std::string> args{"filter", csv, "--where", no_header ? "c1 > 1" : "id > 1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const run_result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << r.err;
    }
    const run_result to_file = run({"filter", "--output", dir + "/kept.csv", "--where", "city = 'Rome'", csv});
    EXPECT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_EQ(to_file.out, "");
    EXPECT_EQ(read(dir + "/kept.csv"), "id,name,city\n1,Ann,Rome\n3,Cy,Rome\n");
}

// --tsv: no quoting either way, and the four backslash escapes read and
// written; --delimiter '\t' is CSV split by tabs.
TEST_F(Tool, TsvHasNoQuotesAndBackslashEscapes) {
    const std::string tsv = "id\tv\n1\t\"quoted\"\n2\ta\\tb\\nc\\\\d\\q\n3\t\"open\n";
    struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--tsv", "--where", "v = '\"quoted\"'"}, "id\tv\n1\t\"quoted\"\n"},
        {{"--tsv", "--where", "v = 'a\tb\nc\\d\\q'"}, "id\tv\n2\ta\\tb\\nc\\\\d\\\\q\n"},
        {{"--tsv", "--where", "v like '\"%'"}, "id\tv\n1\t\"quoted\"\n3\t\"open\n"},
        {{"--tsv", "--where", "id = 2", "--columns", "v"}, "v\na\\tb\\nc\\\\d\\\\q\n"},
        {{"--delimiter", "\\t", "--where", "v = 'quoted'"}, "id\tv\n1\tquoted\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2]);
        std::vector<std::string> args{"filter"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const run_result r = run(args, c.args[0] == "--tsv" ? tsv : "id\tv\n1\t\"quoted\"\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

// --invert keeps the rows the condition does not (false or unknown, as
// grep -v); --exclude writes every column but those named; --jobs 0 is
// one thread per core.
TEST_F(Tool, InvertExcludeAndJobsZero) {
    const std::string csv = "id,name,age\n1,Ann,30\n2,Bo,\n3,Cy,70\n";
    const std::string file = write("people.csv", csv);
    struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-v", "--where", "age > 40"}, "id,name,age\n1,Ann,30\n2,Bo,\n"},
        {{"--invert", "--where", "age > 40", "--count"}, "2\n"},
        {{"--invert", "--where", "age > 40 or age <= 40", "--jobs", "3", file}, "id,name,age\n2,Bo,\n"},
        {{"--where", "id > 1", "-x", "name"}, "id,age\n2,\n3,70\n"},
        {{"--where", "id > 1", "--exclude", "3,id"}, "name\nBo\nCy\n"},
        {{"--where", "id > 1", "--jobs", "0", file}, "id,name,age\n2,Bo,\n3,Cy,70\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
        std::vector<std::string> args{"filter"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const run_result r = run(args, c.args.back() == file ? "" : csv);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

// --json writes JSON Lines keyed by the header: NULL as null, a field
// that is a JSON number as written as that number, any other a string;
// columns lists a header with the numbers --columns takes.
TEST_F(Tool, JsonLinesAndTheColumnsCommand) {
    const std::string csv = "id,name,x\n1,\"A \"\"q\"\"\nb\",\n007,\xC3\xA9\x01,-1.5e3\n";
    struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--json", "--where", "id is not null"},
         "{\"id\":1,\"name\":\"A \\\"q\\\"\\nb\",\"x\":null}\n{\"id\":\"007\",\"name\":\"\xC3\xA9\\u0001\",\"x\":-1.5e3}\n"},
        {{"--json", "--where", "id = 7", "--columns", "x,1"}, "{\"x\":-1.5e3,\"id\":\"007\"}\n"},
        {{"--json", "--where", "c1 = 'id'", "--no-header"}, "{\"c1\":\"id\",\"c2\":\"name\",\"c3\":\"x\"}\n"},
        {{"--json", "--where", "id > 0", "--count"}, "2\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[2]);
        std::vector<std::string> args{"filter"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const run_result r = run(args, csv);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    const run_result listed = run({"columns", write("wide.csv", "a,b,c,d,e,f,g,h,i,j\n1,2,3,4,5,6,7,8,9,10\n")});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, " 1  a\n 2  b\n 3  c\n 4  d\n 5  e\n 6  f\n 7  g\n 8  h\n 9  i\n10  j\n");
    const run_result tsv = run({"columns", "--tsv", write("t.tsv", "a b\t\"c\"\n")});
    EXPECT_EQ(tsv.out, "1  a b\n2  \"c\"\n");
    EXPECT_EQ(run({"columns"}).status, 2);
}

// --output replaces its file only with a complete output: an error in the
// expression or the CSV, or a signal, leaves it as it was, and no
// temporary file is left beside it.
TEST_F(Tool, TheOutputFileIsReplacedOnlyByACompleteOutput) {
    const std::string in = write("in.csv", "a\n1\n2\nx,y\n"), out = dir + "/out.csv";
    const auto leftovers = [&] {
        int n = 0;
        for (const auto &entry : std::filesystem::directory_iterator(dir))
            n += entry.path().filename().string().rfind(".out.csv.", 0) == 0;
        return n;
    };
    for (const char *where : {"nope = 1", "a > 0"}) {   // an unknown column; a bad record on line 4
        SCOPED_TRACE(where);
        write("out.csv", "as it was\n");
        const run_result r = run({"filter", "--where", where, "-o", out, in});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(read(out), "as it was\n");
        EXPECT_EQ(leftovers(), 0);
    }
    write("in.csv", "a\n1\n2\n");
#ifndef _WIN32
    std::filesystem::permissions(out, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                          std::filesystem::perms::group_read);
#endif
    const run_result done = run({"filter", "--where", "a > 1", "-o", out, in});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(read(out), "a\n2\n");
    EXPECT_EQ(leftovers(), 0);
#ifndef _WIN32
    EXPECT_EQ(std::filesystem::status(out).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
    // A link to the output stays a link; the file it leads to is replaced.
    const std::string link = dir + "/link.csv";
    std::filesystem::create_symlink(out, link);
    const run_result through_link = run({"filter", "--where", "a > 0", "-o", link, in});
    EXPECT_EQ(through_link.status, 0) << through_link.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read(out), "a\n1\n2\n");
    // Ended by a signal while it waits for more input from a pipe.
    write("out.csv", "as it was\n");
    const std::string pipe = dir + "/pipe";
    const std::string script = "mkfifo " + shell_quote(pipe) + " || exit 1; " + shell_quote(RURAZIZ_TOOL_PATH) +
                               " filter --where 'a > 0' -o " + shell_quote(out) + " " + shell_quote(pipe) +
                               " 2> /dev/null & exec 4> " + shell_quote(pipe) + "; printf 'a\\n1\\n' >&4; sleep 0.3; kill $!; wait $!; echo $? > " +
                               shell_quote(dir + "/status");
    ASSERT_EQ(run_shell(script).status, 0);
    EXPECT_EQ(read(dir + "/status"), "143\n");  // 128 + SIGTERM: it died of the signal, as it should
    EXPECT_EQ(read(out), "as it was\n");
    EXPECT_EQ(leftovers(), 0);
    // Standard output appended to the input file would never end.
    const std::string appended = shell_quote(RURAZIZ_TOOL_PATH) + " filter --where 'a > 0' " + shell_quote(in) +
                                 " >> " + shell_quote(in) + " 2> " + shell_quote(dir + "/err") + "; echo $? > " +
                                 shell_quote(dir + "/status");
    ASSERT_EQ(run_shell(appended).status, 0);
    EXPECT_EQ(read(dir + "/status"), "1\n");
    EXPECT_NE(read(dir + "/err").find("standard output is the input file"), std::string::npos) << read(dir + "/err");
    EXPECT_EQ(read(in), "a\n1\n2\n");
#endif
}

// The tool's output read again with a condition true for every row gives
// the same rows: over random files, for each option that shapes the
// output (the dialect, --no-header, --columns, --allow-ragged, --jobs).
// The first output is also checked against the rows as generated.
TEST_F(Tool, TheOutputReadsBackAsTheSameRows) {
    std::mt19937 random(7);
    const char *const pieces[] = {"", "a", "b c", ",", ";", "\t", "\"", "\n", "\r\n", "\\", "\\t", "é", "1", "-2.5", "x"};
    struct format {
        std::vector<std::string> options;
        char delimiter;
        bool tsv;
    };
    const format formats[] = {{{}, ',', false}, {{"--delimiter", ";"}, ';', false},
                              {{"--delimiter", "\\t"}, '\t', false}, {{"--tsv"}, '\t', true}};
    // A field as the tool writes it; a lone empty field as "" (in TSV a blank line).
    const auto written = [](const std::string &v, const format &f, bool lone) {
        if (f.tsv) return csv_writer::tsv_field(v);
        if (lone && v.empty()) return std::string("\"\"");
        return csv_writer::csv_field(v, f.delimiter);
    };
    // A condition that holds for every row, on the column named.
    const auto every_row = [](const std::string &column) {
        const std::string name = csv_writer::quoted(column);
        return name + " is null or " + name + " is not null";
    };
    const auto line_of = [&](const std::vector<std::string> &values, const format &f) {
        std::string line;
        for (size_t i = 0; i < values.size(); i++) {
            if (i) line += f.delimiter;
            line += written(values[i], f, values.size() == 1);
        }
        return line + "\n";
    };
    for (int round = 0; round < 40; round++) {
        const format &f = formats[random() % 4];
        const size_t width = 1 + random() % 4;
        const bool header = random() % 4 != 0, ragged = width > 1 && random() % 4 == 0;
        std::vector<std::string> names;
        for (size_t i = 0; i < width; i++) names.push_back(std::string(pieces[1 + random() % 14]) + "n" + std::to_string(i));
        std::vector<std::vector<std::string>> rows;
        for (int r = 0, count = static_cast<int>(random() % 60); r < count; r++) {
            std::vector<std::string> row(ragged ? 1 + random() % (width + 1) : width);
            for (std::string &v : row)
                for (unsigned n = random() % 3; n > 0; n--) v += pieces[random() % 15];
            if (f.tsv && width > 1 && row.size() == 1 && row[0].empty()) row[0] = "x";   // else a blank line, skipped
            rows.push_back(row);
        }
        if (!header && (rows.empty() || rows[0].size() != width)) rows.insert(rows.begin(), names);
        std::string input = header ? line_of(names, f) : "";
        for (const auto &row : rows) {
            input += line_of(row, f);
            if (width > 1 && random() % 10 == 0) input += "\n";   // skipped where there is more than one column
        }
        std::vector<std::string> options = f.options;
        if (!header) options.push_back("--no-header");
        if (ragged) options.push_back("--allow-ragged");
        std::vector<size_t> selected;
        if (random() % 3 == 0) {
            std::string list;
            for (size_t i = 0; i < width; i++)      // a repeated column would come back renamed
                if (random() % 2) selected.insert(selected.begin() + random() % (selected.size() + 1), i);
            if (selected.empty()) selected.push_back(random() % width);
            for (size_t i : selected) list += (list.empty() ? "" : ",") + std::to_string(i + 1);
            options.insert(options.end(), {"--columns", list});
        }
        std::string expected;
        const auto shaped = [&](const std::vector<std::string> &row) {
            std::vector<std::string> padded = row;
            if (padded.size() < width) padded.resize(width);
            if (selected.empty()) return padded;
            std::vector<std::string> out;
            for (size_t i : selected) out.push_back(padded[i]);
            return out;
        };
        if (header) expected += line_of(shaped(names), f);
        for (const auto &row : rows) expected += line_of(shaped(row), f);
        std::vector<std::string> args{"filter", "--jobs", random() % 2 ? "1" : "3", "--where", every_row(header ? names[0] : "c1"),
                                      write("in.txt", input)};
        args.insert(args.end(), options.begin(), options.end());
        SCOPED_TRACE("round " + std::to_string(round) + ": " + input);
        const run_result once = run(args);
        ASSERT_EQ(once.status, 0) << once.err;
        EXPECT_EQ(once.out, expected);
        // Again over its own output, with the same dialect and no --columns.
        const std::vector<std::string> shaped_names = header ? shaped(names) : std::vector<std::string>{};
        std::vector<std::string> again{"filter", "--where", every_row(header ? shaped_names[0] : "c1"),
                                       write("once.txt", once.out)};
        again.insert(again.end(), f.options.begin(), f.options.end());
        if (!header) again.push_back("--no-header");
        if (ragged) again.push_back("--allow-ragged");
        const run_result twice = run(again);
        ASSERT_EQ(twice.status, 0) << twice.err;
        EXPECT_EQ(twice.out, once.out);
    }
}

#ifndef _WIN32      // script(1) makes a POSIX terminal; Wine gives the tool none
// Runs command under script(1), which gives it a terminal as standard
// error; returns what reached the terminal.
std::string on_a_terminal(const std::string &dir, const std::string &command) {
    const std::string script = dir + "/run.sh";
    std::ofstream(script) << command << "\n";
    const std::string line = "script -qec " + shell_quote("sh " + shell_quote(script)) + " /dev/null > " +
                             shell_quote(dir + "/terminal");
    if (run_shell(line).status != 0) return "script failed";
    std::ifstream f(dir + "/terminal", std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST_F(Tool, SlowInputShowsProgressOnATerminal) {
    if (run_shell("command -v script").status != 0) GTEST_SKIP() << "no script(1) for a terminal";
    std::string first = "city,n\n", second;
    for (int i = 0; i < 5000; i++) first += "San Jose,1\nBoston,2\n";
    for (int i = 0; i < 5000; i++) second += "San Jose,1\nBoston,2\n";
    write("first.csv", first);
    write("second.csv", second);
    // A pipe that stalls for longer than the quiet second, then goes on.
    const std::string slow = "{ cat " + shell_quote(dir + "/first.csv") + "; sleep 1.5; cat " +
                             shell_quote(dir + "/second.csv") + "; } | " + shell_quote(RURAZIZ_TOOL_PATH) +
                             " filter --where \"city like 'San%'\"";
    const std::string terminal = on_a_terminal(dir, slow + " > " + shell_quote(dir + "/kept"));
    EXPECT_NE(terminal.find("20,000 rows read, 10,000 kept, "), std::string::npos) << terminal;
    EXPECT_NE(terminal.find(" rows/s"), std::string::npos) << terminal;
    EXPECT_EQ(read(dir + "/kept").size(), std::string("city,n\n").size() + 10000 * std::string("San Jose,1\n").size());
    // Rows written to the same terminal are never mixed with the line.
    const std::string shared = on_a_terminal(dir, slow);
    EXPECT_EQ(shared.find("rows read"), std::string::npos) << shared.substr(0, 200);
    EXPECT_NE(shared.find("San Jose,1"), std::string::npos);
    // With --output the terminal is free for the line.
    const std::string to_file = on_a_terminal(dir, slow + " -o " + shell_quote(dir + "/kept2"));
    EXPECT_NE(to_file.find("20,000 rows read, 10,000 kept, "), std::string::npos) << to_file;
    EXPECT_EQ(read(dir + "/kept2"), read(dir + "/kept"));
    const run_result quick = run({"filter", "--where", "n = 1"}, "n\n1\n");
    EXPECT_EQ(quick.err, "");
}
#endif

}  // namespace
