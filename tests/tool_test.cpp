// ruraziz-host run as a subprocess on small fixtures.

#include "tests/child_process.h"
#include "tests/tool_fixture.h"
#ifndef _WIN32
#include "shell.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

// Has what a split at commas or line ends would get wrong: CRLF line ends, a comma inside quotes,
// doubled quotes, and a line break inside a quoted city. Row 5's age of 5 is less than 41 as a
// number but greater as a text, so a comparison by bytes would show.
const char people[] =
    "id,name,city,age\r\n"
    "1,Robert Smith,San Jose,41\r\n"
    "2,Rupert Smyth,Boston,67\r\n"
    "3,\"Lee, Ann\",San Diego,29\r\n"
    "4,\"Ada \"\"The Count\"\" Lovel\",\"Santa\nFe\",70\r\n"
    "5,Ghosh,Denver,5\r\n";

TEST_F(Tool, FilterWithEachOperator) {
    const std::string csv = write("people.csv", people);
    // Robert and Rupert are both R163 in Soundex, so =* keeps rows 1 and 2. With '#' as the
    // escape, '%#%' asks for a text that ends in a real percent sign, and no name does.
    struct { const char *where; const char *ids; } cases[] = {
        {"city like 'San%'", "1,3,4"},
        {"city not like 'San%'", "2,5"},
        {"name =* 'Robert'", "1,2"},
        {"age > 40 and age <= 67", "1,2"},
        {"age < 10 or id = 3", "3,5"},
        {"not (age >= 30)", "3,5"},
        {"age <> 70 and age != 5", "1,2,3"},
        {"name like '%\"%'", "4"},
        {"name like '%, %'", "3"},
        {"name like '%#%' escape '#'", ""},
        {"city = 'Santa\nFe'", "4"},
        {"age = '41'", "1"},
        {"name < 'M'", "3,4,5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        const run_result r = run({"filter", "--where", c.where, csv});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string ids;
        size_t line_start = r.out.find('\n') + 1;
        EXPECT_EQ(r.out.substr(0, line_start), "id,name,city,age\n");
        // Records may span lines inside quotes; the id leads each record.
        for (const char *id : {"1,", "2,", "3,", "4,", "5,"}) {
            // The newline in front ties the search to the start of a line, and the header
            // guarantees one before the first record. The second line of row 4 starts with Fe, so
            // it can't be taken for an id.
            if (r.out.find(std::string("\n") + id) == std::string::npos) continue;
            if (!ids.empty()) ids += ',';
            ids += id[0];
        }
        EXPECT_EQ(ids, c.ids) << r.out;
    }
}

// The input has CRLF line ends and the output LF. Quotes come back just where a field needs them:
// around the comma, the inner quotes and the line break, while San Diego and the numbers stay
// bare.
TEST_F(Tool, FilterWritesRecordsBackAsCsv) {
    const run_result r = run({"filter", "--where", "id >= 3"}, people);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "id,name,city,age\n"
                     "3,\"Lee, Ann\",San Diego,29\n"
                     "4,\"Ada \"\"The Count\"\" Lovel\",\"Santa\nFe\",70\n"
                     "5,Ghosh,Denver,5\n");
}

// The bundled sample, filtered: the header and exactly the sample's own
// lines for which the condition holds, byte for byte, so the output is the
// same on every platform (no CR is added on Windows).
TEST_F(Tool, FilterOfTheSampleKeepsItsLinesByteForByte) {
    const std::string sample = read(RURAZIZ_SOURCE_DIR "/cli/sample/people.csv");
    ASSERT_FALSE(sample.empty());
    // Pairs a condition with a C++ test of one column that says the same thing, so the expected
    // rows are worked out without the tool's own evaluator.
    struct field_test {
        const char *where;
        const char *column;
        bool (*holds)(const std::string &field);
    };
    const field_test cases[] = {
        {"city like 'San%'", "city", [](const std::string &f) { return f.rfind("San", 0) == 0; }},
        {"city not like '%o%'", "city", [](const std::string &f) { return f.find('o') == std::string::npos; }},
        {"age > 60", "age", [](const std::string &f) { return std::stoi(f) > 60; }},
        {"name like '% Li'", "name", [](const std::string &f) { return f.size() > 3 && f.compare(f.size() - 3, 3, " Li") == 0; }},
    };
    for (const field_test &c : cases) {
        SCOPED_TRACE(c.where);
        std::string expected;
        size_t kept = 0, column = 0;
        std::istringstream lines(sample);
        // Rebuilds the expected output with a plain split at line ends and commas, which works as
        // long as the sample has no quoted field with a comma or line break in it. A quoted field
        // added to the sample would need a real CSV reader here.
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
            // The first line is the header, known by expected still being empty. It fixes the
            // index of the column under test and is copied whatever holds() would say; kept counts
            // the data lines alone.
            const bool header = expected.empty();
            if (header) column = std::find(fields.begin(), fields.end(), c.column) - fields.begin();
            if (header || c.holds(fields.at(column))) expected += line + "\n", kept += !header;
        }
        const run_result r = run({"filter", "--where", c.where, RURAZIZ_SOURCE_DIR "/cli/sample/people.csv"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Guards against a case that passes because nothing matched: were the sample changed so
        // that few lines qualify, this fails instead of comparing little more than two headers.
        EXPECT_GT(kept, 10u);
        EXPECT_EQ(r.out, expected);
    }
}

TEST_F(Tool, ListGolden) {
    // The terms joined by the outer AND get a line apiece, and a term too long for its line wraps
    // under its opening parenthesis. The fourth line of output has 77 characters; the next
    // comparison would take it to 95, so it moves down. The count in the heading takes in the
    // wrapped line.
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
    // The numbers follow a walk that visits a node before its operands: OR is 1, SOUNDS 2, its
    // operands 3 and 4, NOT 5. The lines are laid out sideways instead, with the first operand
    // above its operator, so the numbers come out of order. NOT stands over the whole LIKE, which
    // shows that it binds more loosely.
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
    // NOT IN and IS NOT NULL are single nodes here, not a NOT over another node. A node with more
    // than two operands draws the middle ones with "|--", and the two-digit numbers 10 and 11 must
    // keep the columns aligned.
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
    // The pattern comes first, then texts that are answered on a line apiece. "a#%b%" is an a, a
    // real percent sign, a b and then anything, so "a%bc" matches and "axb" does not; the blanks
    // after "a%b" fall to the last %.
    EXPECT_EQ(run({"like", "--escape", "#", "a#%b%", "a%bc", "axb", "a%b  "}).out, "1\n0\n1\n");
    EXPECT_EQ(run({"like", "a#%b%", "--escape=#", "a%bc", "axb"}).out, "1\n0\n");     // options anywhere
    EXPECT_EQ(run({"like", "--", "-%", "-5", "5-"}).out, "1\n0\n");                 // -- ends them
    // Both names are A261: in Soundex an h between s and c does not separate them, so the two
    // count as one digit. A version that let h separate them would still agree on simpler names,
    // which is why this pair is used.
    EXPECT_EQ(run({"sounds-like", "Ashcraft", "Ashcroft"}).out, "1\n");
    EXPECT_EQ(run({"sounds-like", "Lee", "Lloyd"}).out, "0\n");
}

// Arguments and file names reach the tool as UTF-8 on every platform (on
// Windows through the wide command line and wide file names).
TEST_F(Tool, Utf8ArgumentsAndFileNames) {
    const std::string e_acute = "\xC3\xA9", snowman = "\xE2\x98\x83";
    // The underscore has to match a character, not a byte: é is two bytes, yet "café" matches
    // 'caf_'. The second text has five characters, one more than the pattern allows, so it does
    // not.
    EXPECT_EQ(run({"like", "caf_", "caf" + e_acute, "cafe" + e_acute}).out, "1\n0\n");
    EXPECT_EQ(run({"like", "%" + snowman + "%", "a" + snowman + "b", "ab"}).out, "1\n0\n");
    const std::string name = "caf" + e_acute + "-" + snowman + ".csv";
    // A path made from a u8string is decoded as UTF-8 on every platform, while one made from a
    // plain string would go through the narrow encoding on Windows and could name another file.
    const std::u8string wide_name(name.begin(), name.end());
    std::ofstream(std::filesystem::path(dir) / std::filesystem::path(wide_name), std::ios::binary)
        << "city,n\nS" + e_acute + "te,1\nRome,2\n";
    const std::u8string full = (std::filesystem::path(dir) / std::filesystem::path(wide_name)).u8string();
    // The full path goes back to plain bytes here, since the arguments are passed as std::string;
    // the tool must turn those bytes into the same file name.
    const run_result r = run({"filter", "--where", "city like 'S_te'", std::string(full.begin(), full.end())});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "city,n\nS" + e_acute + "te,1\n");
}

// A command line, what it is fed on standard input, and the words its error must contain. The
// message is matched as a piece, so a case pins down just the part that matters to it.
struct bad_case {
    std::vector<std::string> args;
    std::string input;
    const char *message;                // a piece of the one-line error
};

TEST_F(Tool, BadInputGetsOneClearLineAndStatusTwo) {
    const bad_case cases[] = {
        {{"filter", "--where", "age > "}, "age\n1\n", "bad expression at column 7: expected a value"},
        {{"filter", "--where", "age >< 3"}, "age\n1\n", "bad expression at column 6"},
        {{"filter", "--where", "name = 'x"}, "name\nx\n", "unterminated string constant"},
        {{"filter", "--where", "nme = 'x'"}, "id,name\n1,x\n", "unknown column 'nme'"},
        {{"filter", "--where", "a = 1"}, "a,b\n1,2\n1,\"x\"y\n", "standard input:3: unexpected character after a closing quote"},
        {{"filter", "--where", "a = 1"}, "a,b\n1,2\n3\n", "standard input:3: expected 2 fields, found 1"},
        {{"filter", "--where", "a = 1"}, "a\n\"open\n", "unterminated quoted field"},
        {{"filter", "--where", "a like 'x#' escape '#'"}, "a\n1\n", "escape character must be followed"},
        {{"filter", "--where", "a like 'x' escape '##'"}, "a\n1\n", "exactly one character"},
        {{"filter", "--where", "a like b escape '#'"}, "a,b\n1,x#\n", "standard input:2"},
        // A bad ESCAPE is the expression's fault, whatever the pattern.
        {{"filter", "--where", "a like b escape 'xy'"}, "a,b\n1,x\n", "in \"a like b escape 'xy'\" at column 1"},
        {{"filter", "--where", "a like 'x%' escape ''"}, "a\n1\n", "exactly one character"},
        {{"filter", "--where", "a = 1 or a like b escape '##'"}, "a,b\n1,x\n", "exactly one character"},
        {{"filter", "-w", "a == 1"}, "a\n1\n", "column 3: '==' is not an operator: compare with ="},
        {{"filter", "-w", "a = 1 && a = 2"}, "a\n1\n", "join conditions with AND"},
        {{"filter", "-w", "a = 1 || a = 2"}, "a\n1\n", "join conditions with OR"},
        {{"filter", "-w", "!(a = 1)"}, "a\n1\n", "negate with NOT"},
        {{"filter", "-w", "strlen(a) = 1"}, "a\n1\n", "unknown function 'strlen'; the functions are lower(), upper(), unaccent()"},
        {{"filter", "-w", "a glob 'x'"}, "a\n1\n", "unknown keyword 'glob'"},
        {{"filter", "-w", "(a regexp 'x')"}, "a\n1\n", "unknown keyword 'regexp'"},
        {{"filter", "-w", "a = NULL"}, "a\n1\n", "write X IS NULL"},
        {{"filter", "-w", "a is 1"}, "a\n1\n", "expected NULL after IS"},
        {{"filter", "-w", "a = ''"}, "a\n1\n", "holds for no row: an empty field is NULL"},
        {{"filter", "-w", "a in (1, '')"}, "a\n1\n", "\"a in (1, '')\" at column 1 of the expression holds for no row: an empty field is NULL"},
        {{"filter", "-w", "a like ''"}, "a\n1\n", "\"a like ''\" at column 1 of the expression holds for no row: an empty field is NULL"},
        {{"filter", "-w", "a = 1", "--where", "a = 2"}, "a\n1\n", "--where given twice; join the conditions with AND"},
        {{"filter", "-w", "a = 1", "-o", ""}, "a\n1\n", "--output needs a file name"},
        {{"filter", "-w", "a in 1, 2"}, "a\n1\n", "expected '(' and a list"},
        {{"filter", "-w", "a in (1 2)"}, "a\n1\n", "expected ',' or ')'"},
        {{"filter", "-w", "a between 1 or 2"}, "a\n1\n", "expected AND between the two bounds"},
        {{"filter", "-w", "a = 0x1F"}, "a\n1\n", "numbers are decimal"},
        {{"filter", "-w", "2024x = 1"}, "a\n1\n", "goes in double quotes: \"2024x\""},
        {{"filter", "-w", "\"a = 1"}, "a\n1\n", "unterminated quoted column name"},
        {{"filter", "-w", "'first name' = 'Ada'"}, "first name\nAda\n", "write \"first name\""},
        {{"filter", "-w", "2024 > 1"}, "2024\n1\n", "write \"2024\""},
        {{"filter", "-w", "\"Ada\" = name"}, "name\nAda\n", "a string constant takes single quotes: 'Ada'"},
        {{"filter", "-w", "first_name = 'Ada'"}, "id,First Name\n1,Ada\n", "did you mean \"First Name\"?"},
        {{"filter", "-w", "a = 1"}, "a;b\n1;2\n", "is the file split by ';'? then give --delimiter ';'"},
        {{"filter", "-w", "a = 1"}, "a\tb\n1\t2\n", "then give --tsv"},
        {{"filter", "-w", "a = 1"}, "a,b\n1,2\n3,4,5\n", "standard input:3: expected 2 fields, found 3"},
        {{"filter", "-w", "a = 1", "--columns", "a,zz"}, "a,b\n1,2\n", "--columns: no column 'zz'"},
        {{"filter", "-w", "a = 1", "--columns", "3"}, "a,b\n1,2\n", "--columns: no column '3'"},
        {{"filter", "-w", "a = 1", "--delimiter", "ab"}, "a\n1\n", "--delimiter takes one byte"},
        {{"filter", "-w", "a = 1", "--jobs", "65"}, "a\n1\n", "--jobs takes a number from 0 (one per core) to 64"},
        {{"filter", "-w", "a = 1", "-x", "a", "--columns", "a"}, "a\n1\n", "give --columns or --exclude, not both"},
        {{"filter", "-w", "a = 1", "-x", "a"}, "a\n1\n", "--exclude leaves no column to write"},
        {{"filter", "-w", "a = 1", "-x", "b"}, "a\n1\n", "--exclude: no column 'b'"},
        {{"filter", "-w", "a = 1", "--bogus"}, "a\n1\n", "unknown option '--bogus'"},
        {{"filter", "-w", "a = 1", "--module", "x"}, "a\n1\n", "give --module before the command"},
        {{"filter", "--where"}, "a\n1\n", "--where needs a value"},
        {{"filter", "-w", "a = 1", "--output"}, "a\n1\n", "--output needs a value"},
        {{"filter", "-w", "a = 1", "-", "-"}, "", "standard input (-) given more than once"},
        {{"filter", "-w", "a = 1"}, "", "no header row"},
        {{"--module"}, "", "--module needs a value"},
        {{"--frob", "list", "a"}, "", "unknown option '--frob'"},
        {{"filter"}, "", "--where EXPR is required"},
        {{"frobnicate"}, "", "unknown command 'frobnicate'"},
        {{"--module", "/nonexistent/ruraziz.so", "like", "a", "a"}, "", "cannot load module"},
        {{"like", "--escape", "", "a", "a"}, "", "exactly one character"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.args.back());
        const run_result r = run(c.args, c.input);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("ruraziz-host: ", 0), 0u) << r.err;
        // Only bad data, which names its line, comes after output (the rows
        // before it); any other error is found before anything is written.
        const size_t line = r.err.find("standard input:");
        if (line == std::string::npos || !std::isdigit(static_cast<unsigned char>(r.err[line + 15]))) {
            EXPECT_EQ(r.out, "");
        }
    }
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
    const auto in_dir = [&](const std::string &name) {
        return shell_run("cd " + shell_quote(dir) + " && " + shell_quote(RURAZIZ_TOOL_PATH) + " --module " + name +
                         " like a a 2>&1");
    };
    const shell_result whole = in_dir("whole.so");
    EXPECT_EQ(whole.status, 0) << whole.out;
    EXPECT_EQ(whole.out, "1\n");
    const shell_result cut = in_dir("cut.so");
    EXPECT_EQ(cut.status, 2) << cut.out;
    EXPECT_NE(cut.out.find("the file is cut short"), std::string::npos) << cut.out;
}
#endif

TEST_F(Tool, BadExpressionShowsACaret) {
    // The second "or" begins at character 10. The expression is printed two blanks in, so the
    // caret has 2 + 9 = 11 blanks before it.
    const run_result r = run({"dump", "a = 1 or or b = 2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ruraziz-host: bad expression at column 10: expected a value\n"
                     "  a = 1 or or b = 2\n"
                     "           ^\n");
}

// Failures of files and devices exit with 1, where mistakes in the expression, the options or the
// data exit with 2, so a script can tell them apart.
TEST_F(Tool, FailedInputOrOutputSaysSoAndExitsOne) {
#ifdef _WIN32
    const char *opening_a_directory_fails = "cannot open";  // Windows opens no directory as a file
#else
    // POSIX systems let a directory be opened for reading and refuse the read itself, so the
    // failure comes at a later step and with another message than on Windows.
    const char *opening_a_directory_fails = "is a directory";
#endif
    const std::string csv = write("in.csv", "a\n1\n");
    std::string many = "a\n";
    // Makes 200,000 bytes of rows that are kept, for a write that fails during the run. The
    // --count and list cases send a few bytes to the same full device, where the failure may not
    // show until the output is flushed.
    for (int i = 0; i < 100000; i++) many += "1\n";
    struct {
        std::vector<std::string> args;
        std::string input, output;
        const char *message;
    } cases[] = {
        {{"filter", "--where", "a = 1", dir}, "", "", opening_a_directory_fails},
        {{"filter", "--where", "a = 1", dir + "/missing.csv"}, "", "", "cannot open"},
        {{"filter", "--where", "a = 1"}, many, "/dev/full", "cannot write the output"},
        {{"filter", "--where", "a = 1", "--count"}, "a\n1\n", "/dev/full", "cannot write the output"},
        {{"filter", "--where", "a = 1", "-o", dir + "/no/such/dir"}, "a\n1\n", "", "for writing"},
        {{"filter", "--where", "a = 1", "-o", csv, csv}, "", "", "is the input file"},
        {{"list", "a = 1"}, "", "/dev/full", "cannot write the output"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
#ifdef _WIN32
        if (c.output == "/dev/full") continue;      // Windows has no device that refuses writes
#endif
        const run_result r = run(c.args, c.input, c.output);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(read(csv), "a\n1\n");           // not emptied by naming it as the output
}

#ifndef _WIN32      // script(1) makes a POSIX terminal; Wine gives the tool none
// Runs command under script(1), which gives it a terminal as standard
// error; returns what reached the terminal.
std::string on_a_terminal(const std::string &dir, const std::string &command) {
    // The command goes into a file so that its own quotes need no further quoting inside the
    // script(1) command line. The unnamed stream closes at the end of the statement, so the file
    // is complete before the shell reads it.
    const std::string script = dir + "/run.sh";
    std::ofstream(script) << command << "\n";
    // -q drops the start and end notices, -e passes on the command's exit status, which the next
    // line checks, and /dev/null takes the recording. What the terminal would show is caught from
    // script's own standard output.
    const std::string line = "script -qec " + shell_quote("sh " + shell_quote(script)) + " /dev/null > " +
                             shell_quote(dir + "/terminal");
    if (std::system(line.c_str()) != 0) return "script failed";
    std::ifstream f(dir + "/terminal", std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST_F(Tool, SlowInputShowsProgressOnATerminal) {
    if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) for a terminal";
    std::string first = "city,n\n", second;
    // A pass adds two rows, one of which matches, so each file holds 10,000 rows and the pair
    // gives the 20,000 read and 10,000 kept looked for below. The second has no header because the
    // pipe joins it to the first.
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
    // The header is 7 bytes and a kept row 11, so the file must have 110,007 bytes. Progress text
    // that strayed into the rows would change that.
    EXPECT_EQ(read(dir + "/kept").size(), std::string("city,n\n").size() + 10000 * std::string("San Jose,1\n").size());
    // Rows written to the same terminal are never mixed with the line.
    const std::string shared = on_a_terminal(dir, slow);
    EXPECT_EQ(shared.find("rows read"), std::string::npos) << shared.substr(0, 200);
    EXPECT_NE(shared.find("San Jose,1"), std::string::npos);
    // With --output the terminal is free for the line.
    const std::string to_file = on_a_terminal(dir, slow + " -o " + shell_quote(dir + "/kept2"));
    EXPECT_NE(to_file.find("20,000 rows read, 10,000 kept, "), std::string::npos) << to_file;
    EXPECT_EQ(read(dir + "/kept2"), read(dir + "/kept"));
    // A run that is over at once, and with standard error captured, has to leave it empty.
    const run_result quick = run({"filter", "--where", "n = 1"}, "n\n1\n");
    EXPECT_EQ(quick.err, "");
}
#endif

TEST_F(Tool, HelpListsTheCommands) {
    const run_result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char *command : {"filter", "list", "dump", "like", "sounds-like"})
        EXPECT_NE(r.out.find(command), std::string::npos) << command;
    EXPECT_EQ(run({"filter", "--help"}).out.rfind("usage: ruraziz-host filter", 0), 0u);
}

// The ids (first field) of the records in a filter's output, header left out.
std::string ids_of(const std::string &out) {
    std::string ids;
    size_t at = out.find('\n');
    while (at != std::string::npos && at + 1 < out.size()) {
        const size_t end = out.find_first_of(",\n", at + 1);
        if (!ids.empty()) ids += ',';
        ids += out.substr(at + 1, end - at - 1);
        at = out.find('\n', at + 1);
    }
    return ids;
}

// Holds bare pointers, so a text built at run time must stay alive until expect_ids returns, as
// the named strings of the random-number test do.
struct where_case {
    const char *where;
    const char *ids;
};

// Filter runs checked by the ids of the rows they keep.
class Filter : public Tool {
protected:
    // Feeds the same text through standard input once per condition. The function returns nothing
    // because ASSERT_EQ needs that: a failed run ends the rest of this table but not the test that
    // called it.
    void expect_ids(const std::string &csv, const std::vector<where_case> &cases) {
        for (const where_case &c : cases) {
            SCOPED_TRACE(c.where);
            const run_result r = run({"filter", "--where", c.where}, csv);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(ids_of(r.out), c.ids) << r.out;
        }
    }
};

TEST_F(Filter, AFieldIsANumberOnlyWhenItIsDecimal) {
    // The last rows are spelled out in code because of their length: row 15 is 1 with 400 zeros,
    // beyond the largest double, and row 16 has 400 zeros between the point and its 1, below the
    // smallest. Row 17 has an exponent that no double can take.
    const std::string csv =
        "id,v\n"
        "1,NaN\n2,nan\n3,inf\n4,0x1F\n5, 42\n6,42 \n7,-1.5e3\n8,1e400\n9,+7\n10,.5\n11,5.\n12,1e\n13,-1e400\n14,1e-400\n" +
        ("15,1" + std::string(400, '0') + "\n") + ("16,0." + std::string(400, '0') + "1\n") + "17,1e99999999999999999999\n";
    // A field that is not a decimal number is compared with the constant as written. For v > 1e308
    // that keeps NaN, nan and inf, whose first letters sort after '1'. Row 12 is not kept: '1e' is
    // the beginning of '1e308', and a shorter beginning sorts first.
    expect_ids(csv, {
        {"v = 99", ""},                              // NaN is a text, equal to no number
        {"v >= 1e308 and v <= -1e308", ""},
        {"v = 42", "5,6"},                           // blanks around a number are trimmed
        {"v < 0", "7,13"},
        {"v > 1e308", "1,2,3,8,15,17"},              // texts compare as texts: 'N' > '1'
        {"v = 31", ""},                              // hex is not a number
        {"v = 7 or v = 0.5 or v = 5", "9,10,11"},
        {"v = 0", ""},                               // too small for a double, and still not zero
        {"v > 0 and v < 1e-300", "4,12,14,16"},      // and the texts 0x1F and 1e, by their bytes
        {"v = 'NaN'", "1"},
        {"v = '0x1F'", "4"},
        {"v between -1e400 and -1e308", "13"},
    });
}

TEST_F(Filter, AnEmptyFieldIsNull) {
    const char csv[] = "id,x,t\n1,,\n2,1,a\n3,2,b\n";
    // Row 1 has NULL in x and t, so a comparison on it is unknown and the row falls out of both a
    // condition and its negation. It comes back only where the other side decides the result: for
    // x = 1 or id = 1, unknown OR true is true. A column standing alone as the condition keeps
    // rows 2 and 3, whose x is 1 and 2.
    expect_ids(csv, {
        {"x = 1", "2"},
        {"x <> 1", "3"},
        {"not (x = 1)", "3"},                        // unknown stays unknown under NOT
        {"x is null", "1"},
        {"x is not null", "2,3"},
        {"x in (1, 2)", "2,3"},
        {"x not in (1)", "3"},
        {"x between 0 and 9", "2,3"},
        {"x not between 1 and 1", "3"},
        {"t like '%'", "2,3"},
        {"t not like 'a'", "3"},
        {"t =* 'a'", "2"},
        {"x = 1 or id = 1", "1,2"},                  // unknown OR true is true
        {"not (x = 1 and id = 1)", "2,3"},           // false AND unknown is false
        {"not (x = 5 or id = 2)", "3"},
        {"x = t", ""},
        {"x", "2,3"},
    });
}

// Numbers compare exactly at any size: no two different decimals are equal
// because they round to the same double.
TEST_F(Filter, NumbersCompareExactlyAtAnySize) {
    // Rows 4 and 5 are 2 to the 53rd and one more, the first pair of whole numbers that share a
    // double. Row 9 writes the value of row 1 with an exponent, so the two must be equal, and row
    // 8 has 50 digits and is compared with a constant just one less.
    const char csv[] =
        "id,v\n1,1234567890123456789\n2,1234567890123456790\n3,1234567890123456788\n"
        "4,9007199254740992\n5,9007199254740993\n6,0.1000000000000000000001\n7,-1234567890123456789\n"
        "8,12345678901234567890123456789012345678901234567890\n9,1.234567890123456789e18\n";
    expect_ids(csv, {
        {"v = 1234567890123456789", "1,9"},
        {"v > 1234567890123456788", "1,2,8,9"},
        {"v < 1234567890123456789 and v > 1e18", "3"},
        {"v = 9007199254740992", "4"},
        {"v = 9007199254740993", "5"},
        {"v in (9007199254740993, 1234567890123456790)", "2,5"},
        {"v between 1234567890123456788 and 1234567890123456789", "1,3,9"},
        {"v > 0.1 and v < 0.2", "6"},
        {"v = 0.1", ""},
        {"v = -1234567890123456789.000", "7"},
        {"v > 12345678901234567890123456789012345678901234567889", "8"},
    });
}

// Random integers of up to 30 digits, each written in one of several
// spellings of its value; = and < agree with the integers' true order.
TEST_F(Filter, NumberComparisonsFollowTheExactOrderOnRandomValues) {
    // The seed is fixed and the values are taken with %, not with the library's distributions,
    // whose results differ between implementations. A failing table can therefore be made again
    // anywhere.
    std::mt19937 random(20);
    struct value {
        bool negative;
        std::string digits;             // no leading zeros; "0" for zero
    };
    // Takes 1 to 30 digits, the first from 1 to 9, so a value has one form and less() may compare
    // lengths. About one in ten becomes zero, which is never given a minus: a negative zero would
    // be ordered below zero although the two are equal.
    const auto make = [&] {
        const size_t length = 1 + random() % 30;
        std::string digits(1, static_cast<char>('1' + random() % 9));
        for (size_t i = 1; i < length; i++) digits += static_cast<char>('0' + random() % 10);
        if (random() % 10 == 0) digits.assign(1, '0');
        return value{digits != "0" && random() % 3 == 0, digits};
    };
    // Orders by sign, then by length, then by digits: 99 is below 100 because it is shorter, and
    // texts of equal length sort as their numbers do. Among negatives the larger magnitude is the
    // smaller value, and equal ones must be ruled out, since turning "not less" around would
    // otherwise call them less.
    const auto less = [](const value &a, const value &b) {
        if (a.negative != b.negative) return a.negative;
        const bool magnitude_less = a.digits.size() != b.digits.size() ? a.digits.size() < b.digits.size()
                                                                       : a.digits < b.digits;
        const bool magnitude_equal = a.digits == b.digits;
        return a.negative ? !magnitude_less && !magnitude_equal : magnitude_less;
    };
    // The same value as "007", "7.00", "0.7e1" or "70e-1".
    const auto spell = [&](const value &v) {
        std::string d = v.digits, sign = v.negative ? "-" : "";
        switch (random() % 4) {
        case 0: return sign + "00" + d;
        case 1: return sign + d + ".000";
        case 2: return sign + "0." + d + "e" + std::to_string(d.size());
        default: return sign + d + "0e-1";
        }
    };
    std::vector<value> values;
    std::string csv = "id,v\n";
    for (int i = 0; i < 200; i++) {
        // About one row in eight repeats an earlier value, mostly in another spelling, so that =
        // has more to find than the constant's own row. The first row must be a new one: there is
        // nothing to repeat, and the remainder by a size of zero is undefined.
        values.push_back(i > 0 && random() % 8 == 0 ? values[random() % values.size()] : make());
        csv += std::to_string(i) + "," + spell(values.back()) + "\n";
    }
    for (int round = 0; round < 6; round++) {
        // The constant is one of the table's own values, so the list for = holds at least one id.
        const value &k = values[random() % values.size()];
        const std::string constant = spell(k);
        std::vector<where_case> cases;
        std::string below, same;
        for (size_t i = 0; i < values.size(); i++) {
            if (less(values[i], k)) below += (below.empty() ? "" : ",") + std::to_string(i);
            // Two values are the same when neither is less than the other, so both expected lists
            // rest on the one ordering.
            if (!less(values[i], k) && !less(k, values[i])) same += (same.empty() ? "" : ",") + std::to_string(i);
        }
        const std::string lt = "v < " + constant, eq = "v = " + constant;
        expect_ids(csv, {{lt.c_str(), below.c_str()}, {eq.c_str(), same.c_str()}});
    }
}

TEST_F(Filter, InAndBetweenFollowTheNumberRule) {
    const char csv[] = "id,v\n1,10\n2,9\n3,abc\n4,10.0\n5,b\n";
    // The kind of constant picks the comparison: 10 equals both 10 and 10.0, rows 1 and 4, while
    // '10' is equal to the text of row 1 alone. Texts still take part in a numeric range by their
    // bytes: 'abc' and 'b' sort after '100', so NOT BETWEEN 9.5 AND 100 keeps rows 3 and 5 along
    // with the 9 of row 2.
    expect_ids(csv, {
        {"v in (10, 'abc')", "1,3,4"},
        {"v in ('10')", "1"},                        // a string constant is a text
        {"v not in (9, 10)", "3,5"},
        {"v between 9 and 10", "1,2,4"},
        {"v between 'a' and 'az'", "3"},
        {"v not between 9.5 and 100", "2,3,5"},
        {"v in (id, 3)", ""},
        {"v in (id, 9) and id <> 3", "2"},
        {"v between 1 and 2 or v between 'b' and 'c'", "5"},
    });
}

TEST_F(Filter, ColumnsOfAnyName) {
    const char csv[] = "id,first name,2024,naïve,Straße,a\"b,and\n1,Ada,7,José,x,q,y\n2,Bob,,Jo,y,r,z\n";
    // Double quotes let a name hold a blank, begin with a digit or be a keyword, and a quote
    // inside is doubled, so "a""b" is the column a"b. Letters outside ASCII need no quotes.
    expect_ids(csv, {
        {"\"first name\" = 'Ada'", "1"},
        {"\"2024\" > 1", "1"},
        {"naïve = 'José'", "1"},
        {"Straße = 'y'", "2"},
        {"\"a\"\"b\" = 'r'", "2"},
        {"\"and\" = 'z'", "2"},
    });
}

// Only the same bytes repeat a name: a, A and a_2 are three columns and
// come out as they came in; a name that matches only in letter case is
// not taken for the column.
TEST_F(Tool, ARepeatedHeaderNameIsRenamedWithOneWarning) {
    // The repeated name becomes name_2 and can be used under that name in the condition: row 1 is
    // kept by it, row 3 by Name. Name itself differs in case, so it is neither renamed nor listed
    // in the warning.
    const run_result r = run({"filter", "--where", "name_2 = 'y' or Name = 'x'"}, "id,name,name,Name\n1,x,y,z\n2,x,v,w\n3,x,x,x\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "id,name,name_2,Name\n1,x,y,z\n3,x,x,x\n");
    EXPECT_EQ(r.err, "ruraziz-host: warning: standard input: repeated column names renamed: "
                     "name (column 3) to name_2\n");
    const run_result cased = run({"filter", "--where", "a_2 = 3", "--columns", "a_2,A,a"}, "a,A,a_2\n1,2,3\n");
    ASSERT_EQ(cased.status, 0) << cased.err;
    EXPECT_EQ(cased.out, "a_2,A,a\n3,2,1\n");
    EXPECT_EQ(cased.err, "");
    // The second a can't become a_2, because the header already has that name, so it takes the
    // next free number, a_3.
    const run_result repeated = run({"filter", "--where", "a_3 = 2"}, "a,a,a_2\n1,2,3\n");
    EXPECT_EQ(repeated.out, "a,a_3,a_2\n1,2,3\n") << repeated.err;
    // Bare or in double quotes, a name in the wrong case is refused; the quotes do not change how
    // it is looked up. The column is offered as a hint.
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
    // The list of columns shows the names after renaming, which are the ones a condition can use.
    const run_result unknown = run({"filter", "--where", "nam = 1"}, "name,name\n1,2\n");
    EXPECT_NE(unknown.err.find("the columns are: name, name_2"), std::string::npos) << unknown.err;
}

TEST_F(Tool, TheCaretCountsCharacters) {
    // The sign stands at character 20 but at byte 22, as ï and é before it take two bytes each.
    // Both the number and the blanks before the caret must count characters.
    const run_result r = run({"dump", "naïve = 'José' and ¤ = 1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ruraziz-host: bad expression at column 20: unexpected character '¤'\n"
                     "  naïve = 'José' and ¤ = 1\n"
                     "                     ^\n");
}

TEST_F(Tool, FilesOtherToolsRead) {
    // What is written back is one plain form: LF line ends, one at the very end, no byte-order
    // mark and quotes where needed, but the input's delimiter is kept. Of the ragged rows the
    // short one is filled up to three fields, while the long one keeps its fourth.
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
        // Without a header the columns are called c1, c2 and so on, so id would be unknown. Index
        // 2 is the condition, behind "filter" and "--where"; the case's options are added after
        // it.
        if (std::find(c.options.begin(), c.options.end(), "--no-header") != c.options.end()) args[2] = "c1 > 0";
        args.insert(args.end(), c.options.begin(), c.options.end());
        const run_result r = run(args, c.input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(Tool, RaggedRowsPaddedAreNull) {
    // A column may be given by name or by its number from 1, and the header shows the name either
    // way: "w,1" writes w,id. Rows 1 and 3 end before w, so it is NULL there, and row 2 has a c in
    // it.
    const run_result r = run({"filter", "--allow-ragged", "--where", "w is null", "--columns", "w,1"}, "id,v,w\n1\n2,b,c\n3,x\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "w,id\n,1\n,3\n");
}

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
        // Under --no-header the file's first line is a row like the others, so it goes through the
        // condition: 'id' against 1 is compared as text and kept, and its name field comes out
        // first.
        const bool no_header = c.options[0] == "--no-header";
        std::vector<std::string> args{"filter", csv, "--where", no_header ? "c1 > 1" : "id > 1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const run_result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << r.err;
    }
    // The rows go to the named file and standard output stays empty; the option may stand before
    // the condition and the input.
    const run_result to_file = run({"filter", "--output", dir + "/kept.csv", "--where", "city = 'Rome'", csv});
    EXPECT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_EQ(to_file.out, "");
    EXPECT_EQ(read(dir + "/kept.csv"), "id,name,city\n1,Ann,Rome\n3,Cy,Rome\n");
}

TEST_F(Tool, NoNestingDepthCrashes) {
    // Parentheses and NOT are both tried because either can nest without end. At 15,000 levels a
    // parser that recursed freely could run out of stack, so the tool has to stop by its own count
    // and report it as an ordinary error.
    const std::string deep = std::string(15000, '(') + "a = 1" + std::string(15000, ')');
    std::string nots;
    for (int i = 0; i < 15000; i++) nots += "not ";
    for (const std::string command : {"filter", "list", "dump"}) {
        for (const std::string &where : {deep, nots + "a = 1"}) {
            SCOPED_TRACE(command);
            // The condition is an option of filter, which also needs rows to read, but the one
            // argument of list and dump.
            const run_result r = command == "filter" ? run({command, "--where", where}, "a\n1\n") : run({command, where});
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find("nested more than 1000 levels deep"), std::string::npos) << r.err.substr(0, 200);
        }
    }
    // 999 pairs around a comparison are within the limit and must still be parsed and evaluated,
    // so the limit can't be lowered without this failing.
    const std::string limit = std::string(999, '(') + "a = 1" + std::string(999, ')');
    const run_result r = run({"filter", "--where", limit}, "a\n1\n2\n");
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 200);
    EXPECT_EQ(r.out, "a\n1\n");
}

// Records of every shape, written as CSV by a plain writer here: the
// tool must read them back whole across its buffer boundaries.
struct random_table {
    std::string csv;                    // as written, quoted anyhow
    std::string expected;               // as the tool writes it back
    int with_quote = 0;                 // records with a quote in f
};

// Quotes a field only if it holds a comma, a quote or part of a line end, and doubles the quotes
// inside: x"y becomes "x""y", while 12 stays as it is.
std::string canonical(const std::string &field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string out = "\"";
    for (char c : field) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Builds both texts from the same fields, so no CSV is parsed here. The seed fixes the whole
// table, and callers check its size before relying on it.
random_table make_random_table(unsigned seed, int rows) {
    std::mt19937 random(seed);
    const std::string pieces[] = {"a", "Bo", ",", "\"", "\n", "\r\n", " ", "ü", "12", "x\"y", "long text here"};
    random_table t{"id,f,g\n", "id,f,g\n"};
    for (int row = 0; row < rows; row++) {
        std::string line = std::to_string(row), out = line;
        for (int column = 0; column < 2; column++) {
            std::string field;
            // Joins up to 39 pieces, so lengths differ widely and quotes, commas and line breaks
            // meet in many orders. The id in front is the row number and stays bare.
            for (unsigned n = random() % 40; n > 0; n--) field += pieces[random() % 11];
            if (field.empty()) field = "e";        // an empty field would be NULL, not kept by "f is not null"
            const bool must_quote = field.find_first_of(",\"\r\n") != std::string::npos;
            // A quote inside a field may stand bare if the field doesn't begin with one, because a
            // quote opens a quoted field only at its start. A comma or a line end would cut the
            // field, so those rule it out.
            const bool may_stay_bare = field[0] != '"' && field.find_first_of(",\r\n") == std::string::npos;
            std::string written = canonical(field);
            // Some fields get quotes they don't need, which the reader has to take off again.
            // Nothing is doubled, since such a field has no quote in it.
            if (!must_quote && random() % 3 == 0) written = "\"" + field + "\"";
            if (must_quote && may_stay_bare && random() % 2) written = field;   // 5'10" as it comes
            // Counts in the first of the two columns alone, because that is f, the column the
            // --count query looks at.
            if (column == 0 && field.find('"') != std::string::npos) t.with_quote++;
            line += ',';
            line += written;
            out += ',';
            out += canonical(field);
        }
        t.csv += line + (random() % 2 ? "\r\n" : "\n");
        if (random() % 50 == 0) t.csv += "\n";          // blank lines are skipped
        t.expected += out + "\n";
    }
    return t;
}

TEST_F(Tool, ReadsEveryRecordAcrossBufferBoundaries) {
    const random_table t = make_random_table(7, 25000);
    // Makes sure that the random table is long enough to cross the reader's buffer more than once;
    // with less data the test would pass without trying what it is for.
    ASSERT_GT(t.csv.size(), 2u << 20);               // several buffers' worth
    const std::string csv = write("random.csv", t.csv);
    const run_result from_file = run({"filter", "--where", "f is not null", csv});
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    // Compared by EXPECT_TRUE because a failing EXPECT_EQ would print megabytes. The position of
    // the first difference is given instead; mismatch gets both ends, so it stops at the end of
    // the shorter text.
    EXPECT_TRUE(from_file.out == t.expected) << "first difference at byte "
        << std::mismatch(from_file.out.begin(), from_file.out.end(), t.expected.begin(), t.expected.end()).first - from_file.out.begin();
    // A pipe hands over its data in pieces of its own sizes, so the records are split at other
    // places than when the file is read.
    const run_result from_pipe = run({"filter", "--where", "f is not null"}, t.csv);
    EXPECT_TRUE(from_pipe.out == t.expected);
    const run_result counted = run({"filter", "--count", "--where", "f like '%\"%'", csv});
    EXPECT_EQ(counted.out, std::to_string(t.with_quote) + "\n") << counted.err;
}

// Each byte of a record with a doubled quote, a quoted CRLF and a CRLF end
// in turn lands on the last byte of the reader's first buffer (1 MiB).
TEST_F(Tool, ARecordSplitByTheBufferAnywhereReadsWhole) {
    // The record is 15 bytes long. With shift 1 its first byte is the last of the buffer, with 15
    // its final newline is, and with 16 the record ends one byte earlier, so the loop covers each
    // split and the case beside it.
    const std::string record = "\"a\"\"b\",\"c\r\nd\"\r\n";
    const std::string header = "id,v\n", filler_start = "f,";
    for (size_t shift = 1; shift <= record.size() + 1; shift++) {
        SCOPED_TRACE(shift);
        const size_t before = (1u << 20) - shift;     // where the record starts
        // Sized so that header and filler together are exactly before bytes long: for shift 1 that
        // is 1,048,575, less 5 for the header, 2 for "f," and 1 for the newline, which leaves
        // 1,048,567 x. A change to any of these texts is followed by the sizes taken here.
        const std::string filler = filler_start + std::string(before - header.size() - filler_start.size() - 1, 'x') + "\n";
        // The ragged row after it must be named on line 6, the lines inside counted right.
        const std::string csv = write("split.csv", header + filler + record + "z,z\nz,z,z\n");
        const run_result r = run({"filter", "--where", "id is not null", "--jobs", "1", csv});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "ruraziz-host: " + csv + ":6: expected 2 fields, found 3 (--allow-ragged pads short rows and keeps long ones)\n");
        // The rows before the bad one are still written. The CRLF inside the quotes is data and
        // stays; the one that ends the record becomes LF.
        EXPECT_TRUE(r.out == header + filler + "\"a\"\"b\",\"c\r\nd\"\nz,z\n") << r.out.substr(r.out.size() - 40);
    }
}

TEST_F(Tool, EveryNumberOfJobsGivesTheSameOutput) {
    const random_table t = make_random_table(11, 30000);
    ASSERT_GT(t.csv.size(), 3u << 20);               // several blocks for every number of jobs
    const std::string csv = write("random.csv", t.csv);
    const std::vector<std::vector<std::string>> queries = {
        {"--where", "f is not null"},
        {"--where", "f like '%\"%' or g =* 'Bo'", "--columns", "g,id"},
        {"--where", "id between 1000 and 20000 and not g like '%,%'", "--count"},
    };
    // The output of one job is the reference for the other runs, and queries that select columns,
    // count or write whole rows all have to agree with it.
    for (const auto &query : queries) {
        SCOPED_TRACE(query[1]);
        std::vector<std::string> args{"filter", csv, "--jobs", "1"};
        args.insert(args.end(), query.begin(), query.end());
        const run_result one = run(args);
        ASSERT_EQ(one.status, 0) << one.err;
        for (const char *jobs : {"2", "3", "8", "16"}) {
            // Index 3 is the value behind --jobs, after "filter" and the file; the query is added
            // later so that this place stays fixed.
            args[3] = jobs;
            const run_result many = run(args);
            EXPECT_EQ(many.status, 0) << jobs << many.err;
            EXPECT_TRUE(many.out == one.out) << jobs << " jobs: " << many.out.size() << " bytes, one job: " << one.out.size();
        }
        // Standard input too, read on after the header's reader by the threads.
        std::vector<std::string> piped(args.begin(), args.end());
        // Taking out the file name at index 1 makes the tool read standard input and moves the
        // value of --jobs from 3 to 2.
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
    // A shell gives a pipeline the status of its last command, so this is the tool's own result
    // and not that of cat.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(read(dir + "/piped") == t.expected);
#endif
}

TEST_F(Tool, AnErrorNamesTheSameLineWithAnyNumberOfJobs) {
    const random_table t = make_random_table(5, 15000);
    // The bad records stand behind a long run of good ones and mostly before another, so a thread
    // working ahead may have read past the fault. The first tail has a record over three lines,
    // which must add three to the line count. The last needs the pattern b# from a field: '#' is
    // in none of the random pieces, so no earlier row can fail.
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
        // The second copy goes without its header, which would otherwise be a data row. The
        // unclosed quote is not followed by a copy, because the next quote in it would close the
        // field and lead to another error.
        const std::string csv = write("bad.csv", t.csv + c.tail + (c.more_after ? t.csv.substr(t.csv.find('\n') + 1) : ""));
        const run_result one = run({"filter", csv, "--jobs", "1", "--where", c.where});
        EXPECT_EQ(one.status, 2);
        EXPECT_NE(one.err.find(c.message), std::string::npos) << one.err;
        for (const char *jobs : {"2", "5"}) {
            const run_result many = run({"filter", csv, "--jobs", jobs, "--where", c.where});
            EXPECT_EQ(many.status, 2);
            // The whole message is compared, line number included. That number is not worked out
            // here; it has to be the one that a single job reports.
            EXPECT_EQ(many.err, one.err);
            EXPECT_TRUE(many.out == one.out) << "rows before the bad record differ";
        }
    }
}

}  // namespace

// In a file of one column a blank line is a row with one empty field, and
// a row whose only output field is empty is written "" so that it reads
// back as a row; with more columns blank lines are skipped.
TEST_F(Tool, ABlankLineInAOneColumnFileIsARow) {
    // Four rows: 1, NULL, 2 and NULL, the second half with CRLF ends. A reader that skipped blank
    // lines would count 2.
    const std::string one_column = "x\n1\n\n2\r\n\r\n";
    const std::string file = write("one.csv", one_column);
    std::string many_lines = "x\n";
    // 200,000 passes of 7 bytes make 1.4 million bytes, more than a buffer of 1 MiB, and two rows
    // a pass give the 400,000 expected below.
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

#ifndef _WIN32      // a named pipe holds the tool back while the file changes
// A named file is read as it was when it was opened, by one thread or
// many: rows appended meanwhile are not read, and a file cut short
// meanwhile is a read failure, not a last value cut short. The tool's
// output goes to a pipe that is not read until the file has changed, so
// the change comes while the tool is held in the middle of the file.
TEST_F(Tool, AFileThatChangesWhileReadIsReadAsItWasOpened) {
    std::string rows = "id,v\n";
    // 48 MiB is far more than a pipe holds, so the tool can't get through the file while nobody
    // reads its output. That leaves time to change the file under it.
    for (int i = 0; rows.size() < (size_t{48} << 20); i++) rows += std::to_string(i) + ",some text to make the row longer\n";
    std::string appended;
    for (int i = 0; i < 1000; i++) appended += "-1,appended\n";
    for (const char *jobs : {"1", "8"}) {
        for (const bool shrink : {false, true}) {
            SCOPED_TRACE(std::string("--jobs ") + jobs + (shrink ? ", cut short" : ", appended to"));
            // Both files are written again for each round, since the round before has cut the
            // first one short or added to it.
            const std::string file = write("changing.csv", rows), more = write("more.csv", appended);
            const std::string pipe = dir + "/pipe", change = shrink ? "truncate -s 30000000 " + shell_quote(file)
                                                                    : "cat " + shell_quote(more) + " >> " + shell_quote(file);
            // mkfifo fails if the name exists, and the script would then end with 1, so the pipe
            // of the round before has to go first.
            std::remove(pipe.c_str());
            // The tool runs in the background and writes to the pipe, which the shell holds open
            // as descriptor 3. dd takes one byte, which proves that the tool has begun to write;
            // then the file is changed, and cat reads the rest. With bs=1 dd takes no more than
            // that byte, so first and rest join without a gap. The wait makes sure that the status
            // file is written before it is read. The condition also holds for the appended id -1,
            // so such rows would show if they were read.
            const std::string script =
                "mkfifo " + shell_quote(pipe) + " || exit 1; { " + shell_quote(RURAZIZ_TOOL_PATH) + " filter --jobs " + jobs +
                " --where 'id >= -1' " + shell_quote(file) + " > " + shell_quote(pipe) + " 2> " + shell_quote(dir + "/err") +
                "; echo $? > " + shell_quote(dir + "/status") + "; } & exec 3< " + shell_quote(pipe) +
                " && dd bs=1 count=1 <&3 > " + shell_quote(dir + "/first") + " 2> /dev/null && " + change + " && cat <&3 > " +
                shell_quote(dir + "/rest") + " && wait";
            ASSERT_EQ(std::system(("sh -c " + shell_quote(script)).c_str()), 0);
            const std::string out = read(dir + "/first") + read(dir + "/rest"), err = read(dir + "/err");
            if (shrink) {
                EXPECT_EQ(read(dir + "/status"), "1\n");
                EXPECT_NE(err.find("changing.csv: read failed after"), std::string::npos) << err;
                EXPECT_NE(err.find("the file got shorter while it was read"), std::string::npos) << err;
                // Finds the last newline among the 30,000,000 bytes that are left, so the row cut
                // in two is not expected in the output.
                EXPECT_EQ(out, rows.substr(0, rows.rfind('\n', 30000000 - 1) + 1));  // every whole row before the cut
            } else {
                EXPECT_EQ(read(dir + "/status"), "0\n") << err;
                EXPECT_EQ(out, rows);
            }
        }
    }
}
#endif

// A record just over the longest one read is refused alike by one thread
// and by many (a block in memory could have held it).
TEST_F(Tool, ARecordTooLongIsRefusedByAnyNumberOfJobs) {
    // 513 times 2 to the 19th is 268,959,744 bytes, half a MiB over 256. The good row before it
    // and the one after show where the output stops.
    const std::string file = write("long.csv", "a,b\n1,2\n3," + std::string((size_t{513} << 19), 'x') + "\n5,6\n");
    const run_result one = run({"filter", "--jobs", "1", "--where", "a > 0", file});
    const run_result eight = run({"filter", "--jobs", "8", "--where", "a > 0", file});
    EXPECT_EQ(one.status, 2);
    EXPECT_NE(one.err.find("long.csv:3: a record longer than 256 MiB"), std::string::npos) << one.err;
    EXPECT_EQ(eight.status, one.status);
    EXPECT_EQ(eight.err, one.err);
    EXPECT_EQ(eight.out, one.out);
}

// --output replaces its file only with a complete output: an error in the
// expression or the CSV, or a signal, leaves it as it was, and no
// temporary file is left beside it.
TEST_F(Tool, TheOutputFileIsReplacedOnlyByACompleteOutput) {
    const std::string in = write("in.csv", "a\n1\n2\nx,y\n"), out = dir + "/out.csv";
    // Counts files in dir whose names begin with .out.csv., which is how a temporary file beside
    // out.csv is recognised here. The comparison gives 0 or 1, which is added up.
    const auto leftovers = [&] {
        int n = 0;
        for (const auto &entry : std::filesystem::directory_iterator(dir))
            n += entry.path().filename().string().rfind(".out.csv.", 0) == 0;
        return n;
    };
    // The first condition fails before a row is read, the second after rows 1 and 2 were already
    // good, so the second shows that a partly written output does not reach the file either.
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
    // Sets a mode of 640 that a new file would hardly get by itself. The output is replaced by a
    // finished one, so the mode has to be carried over, which is checked after the run.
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
    // Replacing the name that was given would turn the link into a plain file and leave its target
    // with the old rows, so both are checked.
    std::filesystem::create_symlink(out, link);
    const run_result through_link = run({"filter", "--where", "a > 0", "-o", link, in});
    EXPECT_EQ(through_link.status, 0) << through_link.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read(out), "a\n1\n2\n");
    // Ended by a signal while it waits for more input from a pipe.
    write("out.csv", "as it was\n");
    const std::string pipe = dir + "/pipe";
    // Opening descriptor 4 waits until the tool has opened the pipe, and keeping it open means
    // that the tool sees no end of its input. It gets a header and a row, has 0.3 seconds to take
    // them, and is then ended by kill while it waits. wait hands on its status, which goes into a
    // file for the check below.
    const std::string script = "mkfifo " + shell_quote(pipe) + " || exit 1; " + shell_quote(RURAZIZ_TOOL_PATH) +
                               " filter --where 'a > 0' -o " + shell_quote(out) + " " + shell_quote(pipe) +
                               " 2> /dev/null & exec 4> " + shell_quote(pipe) + "; printf 'a\\n1\\n' >&4; sleep 0.3; kill $!; wait $!; echo $? > " +
                               shell_quote(dir + "/status");
    ASSERT_EQ(std::system(("sh -c " + shell_quote(script)).c_str()), 0);
    EXPECT_EQ(read(dir + "/status"), "143\n");  // 128 + SIGTERM: it died of the signal, as it should
    EXPECT_EQ(read(out), "as it was\n");
    EXPECT_EQ(leftovers(), 0);
    // Standard output appended to the input file would never end.
    const std::string appended = "sh -c " + shell_quote(shell_quote(RURAZIZ_TOOL_PATH) + " filter --where 'a > 0' " +
                                                        shell_quote(in) + " >> " + shell_quote(in) + " 2> " +
                                                        shell_quote(dir + "/err") + "; echo $? > " + shell_quote(dir + "/status"));
    ASSERT_EQ(std::system(appended.c_str()), 0);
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
    // Chosen for what the dialects treat specially: delimiters, quotes, line ends, backslashes and
    // a text that looks like an escape. The empty piece comes first so that header names can leave
    // it out by starting at index 1.
    const char *const pieces[] = {"", "a", "b c", ",", ";", "\t", "\"", "\n", "\r\n", "\\", "\\t", "é", "1", "-2.5", "x"};
    // A dialect as the options that select it and as what written() needs. Tab appears twice:
    // split by tabs with CSV quotes, and as TSV, which has escapes instead.
    struct format {
        std::vector<std::string> options;
        char delimiter;
        bool tsv;
    };
    const format formats[] = {{{}, ',', false}, {{"--delimiter", ";"}, ';', false},
                              {{"--delimiter", "\\t"}, '\t', false}, {{"--tsv"}, '\t', true}};
    // A field as the tool writes it; a lone empty field as "" (in TSV a blank line).
    const auto written = [](const std::string &v, const format &f, bool lone) {
        if (f.tsv) {
            std::string out;
            for (const char c : v) {
                if (c == '\t') out += "\\t";
                else if (c == '\n') out += "\\n";
                else if (c == '\r') out += "\\r";
                else if (c == '\\') out += "\\\\";
                else out += c;
            }
            return out;
        }
        if (lone && v.empty()) return std::string("\"\"");
        if (v.find_first_of(std::string(1, f.delimiter) + "\"\r\n") == std::string::npos) return v;
        std::string out = "\"";
        for (const char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + "\"";
    };
    // A line with one value is a special case for written(), so the number of values on the line
    // decides it, not the width of the table. That matters when --columns leaves one column of
    // several.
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
        // The number at the end keeps the names different even when the same piece is drawn twice;
        // equal names would be renamed by the tool and the header would not match.
        for (size_t i = 0; i < width; i++) names.push_back(std::string(pieces[1 + random() % 14]) + "n" + std::to_string(i));
        std::vector<std::vector<std::string>> rows;
        for (int r = 0, count = static_cast<int>(random() % 60); r < count; r++) {
            // A ragged row has from 1 to width + 1 fields, so short, exact and overlong rows all
            // occur. Otherwise a row has just the width.
            std::vector<std::string> row(ragged ? 1 + random() % (width + 1) : width);
            for (std::string &v : row)
                for (unsigned n = random() % 3; n > 0; n--) v += pieces[random() % 15];
            if (f.tsv && width > 1 && row.size() == 1 && row[0].empty()) row[0] = "x";   // else a blank line, skipped
            rows.push_back(row);
        }
        // Without a header the first row sets the number of columns, so it has to exist and be of
        // full width. When the random rows don't provide that, the names are put in front as a
        // row.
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
            // Takes each column with even odds and puts it at a random place among those chosen,
            // so the order is mixed and none comes twice.
            for (size_t i = 0; i < width; i++)      // a repeated column would come back renamed
                if (random() % 2) selected.insert(selected.begin() + random() % (selected.size() + 1), i);
            // --columns needs at least one column, so one is drawn if the loop chose none.
            if (selected.empty()) selected.push_back(random() % width);
            for (size_t i : selected) list += (list.empty() ? "" : ",") + std::to_string(i + 1);
            options.insert(options.end(), {"--columns", list});
        }
        std::string expected;
        // What the tool should make of a row before it is written: short rows are filled with
        // empty fields, and then the chosen columns are picked. Without a choice an overlong row
        // keeps its extra field; with one that field is dropped, since no number refers to it.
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
        const std::string first = header ? names[0] : "c1";
        // The name may hold quotes, commas or line breaks, so it goes into the condition in double
        // quotes with inner quotes doubled, in the expression's own syntax whatever the file's
        // dialect.
        std::string quoted = "\"";
        for (const char c : first) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += "\"";
        // Both halves are needed for a condition that holds for every row, as a comparison would
        // be unknown where the field is empty.
        const std::string always = quoted + " is null or " + quoted + " is not null";
        std::vector<std::string> args{"filter", "--jobs", random() % 2 ? "1" : "3", "--where", always,
                                      write("in.txt", input)};
        args.insert(args.end(), options.begin(), options.end());
        SCOPED_TRACE("round " + std::to_string(round) + ": " + input);
        const run_result once = run(args);
        ASSERT_EQ(once.status, 0) << once.err;
        EXPECT_EQ(once.out, expected);
        // Again over its own output, with the same dialect and no --columns.
        const std::vector<std::string> shaped_names = header ? shaped(names) : std::vector<std::string>{};
        std::string again_first = header ? shaped_names[0] : "c1";
        std::string again_quoted = "\"";
        for (const char c : again_first) again_quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        again_quoted += "\"";
        std::vector<std::string> again{"filter", "--where", again_quoted + " is null or " + again_quoted + " is not null",
                                       write("once.txt", once.out)};
        again.insert(again.end(), f.options.begin(), f.options.end());
        // The output has no header line either in this case, and its overlong rows are still
        // there, so the options that describe the form of the file are repeated.
        if (!header) again.push_back("--no-header");
        if (ragged) again.push_back("--allow-ragged");
        const run_result twice = run(again);
        ASSERT_EQ(twice.status, 0) << twice.err;
        EXPECT_EQ(twice.out, once.out);
    }
}

// --tsv: no quoting either way, and the four backslash escapes read and
// written; --delimiter '\t' is CSV split by tabs.
TEST_F(Tool, TsvHasNoQuotesAndBackslashEscapes) {
    // In the file, row 2 holds backslash escapes as two characters each. They read as a tab, a
    // line break and one backslash; \q is no escape, so its backslash is kept as data and comes
    // back doubled, as \\q. The quote that opens row 3 is an ordinary character.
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
        // The CSV case gets an input of its own: split by tabs with CSV quoting, the quote left
        // open in row 3 would be an error.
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
        // A case that ends in the file name reads the file and gets an empty standard input; the
        // others read the same text from standard input.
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
    // Ten columns make the numbers two digits wide, so the smaller ones must be set to the right.
    // The TSV header below has quotes that belong to the name and are shown.
    const run_result listed = run({"columns", write("wide.csv", "a,b,c,d,e,f,g,h,i,j\n1,2,3,4,5,6,7,8,9,10\n")});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, " 1  a\n 2  b\n 3  c\n 4  d\n 5  e\n 6  f\n 7  g\n 8  h\n 9  i\n10  j\n");
    const run_result tsv = run({"columns", "--tsv", write("t.tsv", "a b\t\"c\"\n")});
    EXPECT_EQ(tsv.out, "1  a b\n2  \"c\"\n");
    EXPECT_EQ(run({"columns"}).status, 2);
}

// Several files are read in order under the first one's header, by one
// thread or many; a file whose header differs is an error naming both.
TEST_F(Tool, SeveralFilesInOrderWithOneHeader) {
    const std::string a = write("a.csv", "id,name\n1,Ann\n2,Bo\n"), b = write("b.csv", "id,name\n3,Cy\n"),
                      other = write("other.csv", "id,city\n4,Oslo\n"), bad = write("bad.csv", "id,name\n5\n");
    for (const char *jobs : {"1", "3"}) {
        // "-" stands for standard input at its place in the list, so row 6 comes after those of
        // the files. Its header is checked like theirs and not written again.
        const run_result both = run({"filter", "--jobs", jobs, "--where", "id <> 2", a, b, "-"}, "id,name\n6,Di\n");
        EXPECT_EQ(both.status, 0) << both.err;
        EXPECT_EQ(both.out, "id,name\n1,Ann\n3,Cy\n6,Di\n");
    }
    EXPECT_EQ(run({"filter", "--where", "id > 0", "--count", a, b}).out, "3\n");
    // With --no-header there is no header to compare or leave out: the first line of each file is
    // a row, and here the condition removes both.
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
    // The four files cover the ways a header can differ: other order with a new column, too few
    // columns, and the same as the first. The united header is id, name, city, as city is first
    // met in the second file, so "Cy,Rome,3" has to come out as 3,Cy,Rome.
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
            // The files go last, behind the options, and in a fixed order, because that order
            // decides both the rows and the order of the united columns.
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
    const shell_result pipe = shell_run("printf 'name,id\\nCy,3\\n' | " + shell_quote(RURAZIZ_TOOL_PATH) +
                                        " filter --union --where 'id > 0' " + shell_quote(a) + " /dev/stdin 2>&1");
    EXPECT_EQ(pipe.status, 2);
    EXPECT_EQ(pipe.out.rfind("ruraziz-host: filter: --union reads every file's header before the first row: /dev/stdin "
                             "is not a regular file", 0), 0u) << pipe.out;
#endif
    // Without the option, files that differ remain an error, and the message should lead the user
    // to it.
    const run_result without = run({"filter", "--where", "id > 0", a, moved});
    EXPECT_NE(without.err.find("(or give --union)"), std::string::npos) << without.err;
    // Three combinations that --union turns down: no header to unite by name, rows that need not
    // fit their header, and standard input after the first place. As the first input it is
    // accepted, as the piped run above shows.
    for (const std::vector<std::string> &refused :
         {std::vector<std::string>{"--no-header", a, moved}, {"--allow-ragged", a, moved}, {a, "-"}}) {
        std::vector<std::string> args{"filter", "--union", "--where", "id > 0"};
        args.insert(args.end(), refused.begin(), refused.end());
        const run_result r = run(args, "id\n9\n");
        EXPECT_EQ(r.status, 2) << refused[0];
        EXPECT_EQ(r.out, "") << refused[0];
    }
}
