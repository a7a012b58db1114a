// What the tool says when it cannot go on: one line and status 2 for bad
// input, a caret under a bad expression, status 1 for failed input or output.

#include "tests/tool/tool_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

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

TEST_F(Tool, BadExpressionShowsACaret) {
    const run_result r = run({"dump", "a = 1 or or b = 2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ruraziz-host: bad expression at column 10: expected a value\n"
                     "  a = 1 or or b = 2\n"
                     "           ^\n");
}

TEST_F(Tool, TheCaretCountsCharacters) {
    const run_result r = run({"dump", "naïve = 'José' and ¤ = 1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ruraziz-host: bad expression at column 20: unexpected character '¤'\n"
                     "  naïve = 'José' and ¤ = 1\n"
                     "                     ^\n");
}

TEST_F(Tool, FailedInputOrOutputSaysSoAndExitsOne) {
#ifdef _WIN32
    const char *opening_a_directory_fails = "cannot open";  // Windows opens no directory as a file
#else
    const char *opening_a_directory_fails = "is a directory";
#endif
    const std::string csv = write("in.csv", "a\n1\n");
    std::string many = "a\n";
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

}  // namespace
