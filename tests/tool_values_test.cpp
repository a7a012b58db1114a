// The expression's computed values and matches: regular expressions, the
// text functions and exact decimal arithmetic. Each is checked on tables
// of cases through the parser, binder and evaluator called directly (no
// module: none of these reach LIKE), against small oracles of their own on
// random cases, and through the tool for what only a run shows: errors
// before any output, a row's error naming its line, the same answer with
// every number of jobs.

#include "cli/binder.h"
#include "cli/evaluator.h"
#include "cli/parser.h"
#include "cli/regex.h"
#include "tests/tool_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

// What an expression says of one row: "yes", "no", "null", or the error
// the parser, the binder or the row gave (its message's first line).
std::string answer(const std::string &where, const std::vector<std::string> &header,
                   const std::vector<std::string> &row) {
    const auto first_line = [](const std::string &m) { return m.substr(0, m.find('\n')); };
    cli::expression e;
    if (cli::status s = cli::parse(where, &e); !s.ok()) return first_line(s.message());
    if (cli::status s = cli::bind_to_header(&e, header); !s.ok()) return first_line(s.message());
    cli::evaluator eval(nullptr, e);
    if (cli::status s = eval.prepare(); !s.ok()) return first_line(s.message());
    std::vector<cli::csv_field> fields;
    for (const std::string &f : row) fields.push_back({f, true});
    const cli::truth t = eval.holds(fields.data());
    if (!eval.problem().ok()) return first_line(eval.problem().message());
    return t == cli::truth::yes ? "yes" : t == cli::truth::no ? "no" : "null";
}

// The answers of one expression for a one-column header x.
std::string on_x(const std::string &where, const std::string &x) { return answer(where, {"x"}, {x}); }

bool starts_with(const std::string &text, const std::string &start) { return text.rfind(start, 0) == 0; }

// ---- Regular expressions -----------------------------------------------------

TEST(Regex, SearchesAnywhereWithTheFlags) {
    if (!cli::regex::available()) GTEST_SKIP() << cli::regex::missing();
    static const struct {
        const char *where, *x, *says;
    } cases[] = {
        {"x ~ 'an'", "San Jose", "yes"},          // anywhere, as PostgreSQL's ~
        {"x ~ '^an'", "San Jose", "no"},
        {"x ~ '^S.n J'", "San Jose", "yes"},
        {"x ~ 'SE$'", "San Jose", "no"},           // case matters by default
        {"x !~ 'SE$'", "San Jose", "yes"},
        {"regexp_like(x, 'SE$', 'i')", "San Jose", "yes"},
        {"regexp_like(x, 'SE$', 'ic')", "San Jose", "no"},    // the last of i and c wins
        {"regexp_like(x, 'se$')", "San Jose", "yes"},
        {"not regexp_like(x, 'z')", "San Jose", "yes"},
        {"x ~ 'a.b'", "a\nb", "yes"},             // . takes a line break, as PostgreSQL's default
        {"regexp_like(x, 'a.b', 'n')", "a\nb", "no"},
        {"regexp_like(x, '^b$', 'n')", "a\nb", "yes"},    // ^ and $ at each line
        {"x ~ '^b$'", "a\nb", "no"},
        {"x ~ '^.$'", "\xc3\xb1", "yes"},         // a character, not a byte
        {"x ~ '^..$'", "\xc3\xb1", "no"},
        {"x ~ 'a.b'", "a\xff" "b", "no"},         // a byte that is not UTF-8 matches no .
        {"x ~ 'b'", "a\xff" "b", "yes"},          // but is passed over
        {"regexp_like(x, '\xc3\xb1', 'i')", "\xc3\x91", "yes"},   // Unicode's simple case folding
        {"x ~ '\\d{3}-\\d{4}'", "call 555-1234", "yes"},
        {"x ~ '(?i)jose'", "San Jose", "yes"},
        {"x ~ 'it''s'", "it's", "yes"},           // a doubled quote in the constant
        {"x ~ ''", "anything", "yes"},
        {"x ~ 'a'", "", "null"},                   // an empty field is NULL: neither matches
        {"x !~ 'a'", "", "null"},
        {"not (x ~ 'a')", "", "null"},
        {"regexp_like(x, 'a')", "", "null"},
        {"lower(x) ~ '^san'", "SAN JOSE", "yes"},
        {"x ~ '(a*)*(a|b)*c$'", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "no"},   // no backtracking to blow up
    };
    for (const auto &c : cases) EXPECT_EQ(on_x(c.where, c.x), c.says) << c.where << " on " << c.x;
}

TEST(Regex, BadPatternsAreExpressionErrorsAtTheirPlace) {
    if (!cli::regex::available()) GTEST_SKIP() << cli::regex::missing();
    static const struct {
        const char *where, *says;
    } cases[] = {
        {"x ~ 'a(b'", "bad expression at column 6: bad regular expression: missing )"},
        {"x ~ 'a''b\\8'", "bad expression at column 10: bad regular expression: invalid escape sequence"},
        {"x ~ 'ab**'", "bad expression at column 8: bad regular expression: bad repetition operator"},
        {"x ~ 'a{1001}'", "bad expression at column 7: bad regular expression: invalid repetition size"},
        {"x ~ 'a\\'", "bad expression at column 7: bad regular expression: trailing \\"},
        {"x ~ '\xff'", "bad expression at column 6: bad regular expression: invalid UTF-8"},
        {"regexp_like(x, 'b[', 'i')", "bad expression at column 18: bad regular expression: missing ]"},
        {"regexp_like(x, 'b', 'ig')", "bad expression at column 23: unknown flag 'g' (the flags are i, c, n, m and s)"},
        {"regexp_like(x, 'b', x)", "bad expression at column 21: the flags of regexp_like() must be a string constant"},
        {"regexp_like(x)", "bad expression at column 14: regexp_like() takes 2 values: regexp_like(name, 'pattern' [, 'flags'])"},
        {"regexp_like(x, 'a', 'i', 'c')", "bad expression at column 26: regexp_like() takes at most 3 values, not more"},
        {"x ~ x", "bad expression at column 5: the pattern of a regular expression match must be a string constant"},
        {"x ~ 5", "bad expression at column 5: the pattern of a regular expression match must be a string constant"},
        {"x =~ 'a'", "bad expression at column 3: '=~' is not an operator: match a regular expression with ~"},
        {"'abc' ~ 'a'", "\"'abc' ~ 'a'\" at column 1 of the expression compares constants only"},
        {"regexp(x, 'a')", "bad expression at column 1: unknown function 'regexp' (write regexp_like() or ~)"},
    };
    for (const auto &c : cases) {
        const std::string said = on_x(c.where, "a");
        EXPECT_TRUE(starts_with(said, c.says)) << c.where << ": " << said;
    }
}

// A pattern of the syntax RE2 and ECMAScript read alike, over a and b.
std::string random_pattern(std::mt19937 &random, int depth = 0) {
    static const char *const atoms[] = {"a", "b", ".", "[ab]", "[^a]", "ab", "ba"};
    static const char *const repeats[] = {"", "", "*", "+", "?", "{2}", "{1,2}"};
    std::string out;
    for (unsigned n = 1 + random() % 3; n > 0; n--) {
        if (depth < 2 && random() % 4 == 0) {
            out.append(1, '(').append(random_pattern(random, depth + 1));
            if (random() % 2) out.append(1, '|').append(random_pattern(random, depth + 1));
            out.append(1, ')');
        } else {
            out.append(atoms[random() % 7]);
        }
        out.append(repeats[random() % 7]);
    }
    if (depth == 0 && random() % 4 == 0) out.insert(out.begin(), '^');
    if (depth == 0 && random() % 4 == 0) out += "$";
    return out;
}

TEST(Regex, AgreesWithAnotherEngineOnRandomCases) {
    if (!cli::regex::available()) GTEST_SKIP() << cli::regex::missing();
    std::mt19937 random(20270103);
    for (int i = 0; i < 3000; i++) {
        const std::string pattern = random_pattern(random);
        std::string text;
        for (unsigned n = random() % 8; n > 0; n--) text += "ab"[random() % 2];
        cli::regex::compile_error error;
        const auto compiled = cli::regex::compile(pattern, {}, &error);
        ASSERT_TRUE(compiled) << pattern << ": " << error.message;
        const bool expected = std::regex_search(text, std::regex(pattern, std::regex::ECMAScript));
        ASSERT_EQ(cli::regex::search(*compiled, text), expected) << pattern << " on '" << text << "'";
    }
}

class ToolValues : public Tool {};

TEST_F(ToolValues, RegexSharedByEveryJobAndBadOneBeforeAnyOutput) {
    if (!cli::regex::available()) GTEST_SKIP() << cli::regex::missing();
    std::string csv = "id,city\n", expected = "id,city\n";
    for (int i = 0; i < 40000; i++) {
        const std::string city = i % 3 == 0 ? "San Jose" : i % 3 == 1 ? "Boston" : "SANTA FE";
        csv += std::to_string(i) + "," + city + "\n";
        if (i % 3 != 1) expected += std::to_string(i) + "," + city + "\n";
    }
    const std::string file = write("cities.csv", csv);
    for (const char *jobs : {"1", "4"}) {
        const run_result r = run({"filter", "--jobs", jobs, "--where", "regexp_like(city, '^san', 'i')", file});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == expected) << jobs;
    }
    const run_result bad = run({"filter", "--where", "id > 0 and city ~ '(San'", file});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "ruraziz-host: bad expression at column 20: bad regular expression: missing )\n"
                       "  id > 0 and city ~ '(San'\n"
                       "                     ^\n");
}

}  // namespace
