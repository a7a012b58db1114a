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

#include <algorithm>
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
        {"regexp_like(x)", "bad expression at column 14: regexp_like() takes 2 values: regexp_like(x, 'pattern' [, 'flags'])"},
        {"regexp_like(x, 'a', 'i', 'c')", "bad expression at column 26: regexp_like() takes at most 3 values, not more"},
        {"x ~ x", "bad expression at column 5: the pattern of a regular expression match must be a string constant"},
        {"x ~ 5", "bad expression at column 5: the pattern of a regular expression match must be a string constant"},
        {"x =~ 'a'", "bad expression at column 3: '=~' is not an operator: match a regular expression with ~"},
        {"'abc' ~ 'a'", "\"'abc' ~ 'a'\" at column 1 of the expression compares constants only"},
        {"regexp(x, 'a')", "bad expression at column 1: unknown function 'regexp' (write regexp_like() or ~)"},
        {"x ~ '\\pL{1000}'", "bad expression at column 6: bad regular expression: pattern too large - compile failed"},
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

// ---- Text functions --------------------------------------------------------------

TEST(TextFunctions, Table) {
    const std::vector<std::string> header = {"x", "y"};
    static const struct {
        const char *where, *x, *y, *says;
    } cases[] = {
        {"length(x) = 3", "abc", "", "yes"},
        {"length(x) = 2", "\xc3\xb1o", "", "yes"},              // code points, not bytes
        {"length(x) = 1", "\xf0\x9f\x98\x80", "", "yes"},     // one emoji, one character
        {"length(x) = 3", "a\xff" "b", "", "yes"},               // a stray byte is one
        {"length(x) = 4", " 1.5", "", "yes"},                     // a number's text as written
        {"length(x) > 2", "abc", "", "yes"},                      // a number, compared as one
        {"length(x) = 0", "", "", "null"},                        // of NULL, NULL
        {"length(trim(x)) = 0", " \t ", "", "yes"},              // a blank field is a text
        {"trim(x) = 'a b'", " \ta b \t", "", "yes"},
        {"ltrim(x) = 'a '", "  a ", "", "yes"},
        {"rtrim(x) = '  a'", "  a ", "", "yes"},
        {"trim(x) = ''", "   ", "", "yes"},
        {"trim(x) is null", "   ", "", "no"},                     // an empty result is not NULL
        {"trim(x) = 'a'", "\xc2\xa0" "a", "", "no"},               // blanks are spaces and tabs only
        {"substr(x, 2) = 'bcd'", "abcd", "", "yes"},
        {"substr(x, 2, 2) = 'bc'", "abcd", "", "yes"},
        {"substr(x, 0, 2) = 'a'", "abcd", "", "yes"},             // places before 1 count, as in SQL
        {"substr(x, -5, 7) = 'a'", "abcd", "", "yes"},
        {"substr(x, 3, 100) = 'cd'", "abcd", "", "yes"},
        {"substr(x, 9) = ''", "abcd", "", "yes"},
        {"substr(x, 2, 0) = ''", "abcd", "", "yes"},
        {"substr(x, 2, 1) = '\xc3\xb1'", "a\xc3\xb1o", "", "yes"},  // characters, not bytes
        {"substr(x, 1, y) = 'ab'", "abcd", "2", "yes"},           // from a column
        {"substr(x, 1, y) = 'ab'", "abcd", "", "null"},
        {"substr(x, y) = 'ab'", "abcd", "1.5",
         "substr()'s start is not a whole number: '1.5' in \"substr(x, y)\" at column 1 of the expression"},
        {"substr(x, y) = 'ab'", "abcd", "b", "substr()'s start is not a whole number: 'b'"},
        {"substr(x, 1, y) = 'ab'", "abcd", "-1", "substr()'s count is negative: -1 in \"substr(x, 1, y)\""},
        {"coalesce(x, y) = 'b'", "", "b", "yes"},
        {"coalesce(x, y) = 'a'", "a", "b", "yes"},
        {"coalesce(x, y, 'z') = 'z'", "", "", "yes"},
        {"coalesce(x, y) = 'a'", "", "", "null"},
        {"coalesce(x, 0) > 9", "10", "", "yes"},                  // a field stays a number
        {"x || y = 'ab'", "a", "b", "yes"},
        {"x || '-' || y = 'a-b'", "a", "b", "yes"},
        {"x || y = 'a'", "a", "", "null"},                        // NULL || x is NULL, as in SQL
        {"coalesce(x, '') || y = 'b'", "", "b", "yes"},
        {"x || y > 5", "1", "0", "no"},                           // a text: '10' < '5'
        {"length(x || y) = 4", "\xc3\xb1", "abc", "yes"},
        {"upper(x) || lower(y) = 'AB'", "a", "B", "no"},
        {"upper(x) || lower(y) = 'Ab'", "a", "B", "yes"},
        {"substr(x, 1, 3) ~ '^ab.$'", "abcd", "", "yes"},
        {"substr(x, 1, 1) in ('q', 'a')", "abcd", "", "yes"},
        {"length(x) between 2 and 3", "abc", "", "yes"},
        {"lower(trim(substr(x, 2)) || y) = 'bc!'", "ABC ", "!", "yes"},
        {"x = 1 || x = 2", "1", "", "bad expression at column 12: '||' joins texts here, as in SQL: join conditions with OR"},
        {"len(x) = 1", "1", "", "bad expression at column 1: unknown function 'len' (write length())"},
        {"substr(x) = 1", "1", "", "bad expression at column 9: substr() takes 2 values: substr(x, start [, count])"},
        {"trim(x, y) = 1", "1", "", "bad expression at column 9: trim() takes one value, not more"},
        {"coalesce() = 1", "1", "", "bad expression at column 10: coalesce() takes one value: coalesce(a, b, ...)"},
        {"x = ''", "1", "", "\"x = ''\" at column 1 of the expression holds for no row"},
        {"lower(x) || upper(x) = ''", "1", "", "\"lower(x) || upper(x) = ''\" at column 1 of the expression holds for no row"},
    };
    for (const auto &c : cases) {
        const std::string said = answer(c.where, header, {c.x, c.y});
        EXPECT_TRUE(starts_with(said, c.says)) << c.where << " on '" << c.x << "', '" << c.y << "': " << said;
    }
}

TEST(TextFunctions, UnknownFunctionListsThemAll) {
    EXPECT_EQ(on_x("frob(x) = 1", "1"),
              "bad expression at column 1: unknown function 'frob'; the functions are lower(), upper(), unaccent(), "
              "length(), trim(), ltrim(), rtrim(), substr(), coalesce() and regexp_like()");
}

// Random texts of one- to four-byte characters, cut by substr() and
// measured by length(), against the same done on code points.
TEST(TextFunctions, SubstrAndLengthAgreeWithCodePoints) {
    static const char32_t alphabet[] = {U'a', U'Z', U' ', U'\u00f1', U'\u03a3', U'\u20ac', U'\U0001F600', U'\''};
    const auto utf8 = [](const std::u32string &text) {
        std::string out;
        for (const char32_t c : text) {
            if (c < 0x80) out += static_cast<char>(c);
            else if (c < 0x800) out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
            else if (c < 0x10000)
                out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
            else
                out += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                        static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
        return out;
    };
    const auto quoted = [](const std::string &text) {
        std::string out = "'";
        for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
        return out + "'";
    };
    std::mt19937 random(7);
    for (int i = 0; i < 2000; i++) {
        std::u32string text;
        for (unsigned n = 1 + random() % 9; n > 0; n--) text += alphabet[random() % 8];
        const long long start = static_cast<long long>(random() % 14) - 3, count = random() % 8;
        const long long first = std::max(start, 1LL), last = std::min<long long>(start + count, static_cast<long long>(text.size()) + 1);
        const std::u32string cut = last > first ? text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first)) : U"";
        const std::string where = "substr(x, " + std::to_string(start) + ", " + std::to_string(count) + ") = " + quoted(utf8(cut)) +
                                  " and length(x) = " + std::to_string(text.size());
        ASSERT_EQ(on_x(where, utf8(text)), "yes") << where;
    }
}

class ToolValues : public Tool {};

// The module's matchers (LIKE, ILIKE, sounds-like) on computed values,
// on either side, through the tool.
TEST_F(ToolValues, ComputedValuesReachTheModulesMatchers) {
    const std::string file = write("m.csv", "x,y\n a%b ,Rupert\nab,Robert\nax,\n");
    static const struct {
        const char *where, *kept;
    } cases[] = {
        {"x || y like 'ab%'", "ab,Robert\n"},
        {"'ab' || 'Robert' like x || '%'", "ab,Robert\n"},
        {"trim(x) like 'a\\%b' escape '\\'", " a%b ,Rupert\n"},
        {"trim(x) ilike 'A%B'", " a%b ,Rupert\nab,Robert\n"},
        {"substr(y, 1, 3) =* 'Rob'", " a%b ,Rupert\nab,Robert\n"},
        {"'Robert' =* coalesce(y, 'x')", " a%b ,Rupert\nab,Robert\n"},
        {"length(x) || y like '5%'", " a%b ,Rupert\n"},
    };
    for (const auto &c : cases) {
        const run_result r = run({"filter", "--where", c.where, file});
        EXPECT_EQ(r.status, 0) << c.where << ": " << r.err;
        EXPECT_EQ(r.out, std::string("x,y\n") + c.kept) << c.where;
    }
}

TEST_F(ToolValues, RowErrorNamesTheLineWithEveryJobCount) {
    std::string csv = "x,n\n";
    for (int i = 0; i < 30000; i++) csv += "abcdef," + std::to_string(i % 5) + "\n";
    csv += "abcdef,two\n";
    const std::string file = write("cut.csv", csv);
    for (const char *jobs : {"1", "3"}) {
        const run_result r = run({"filter", "--count", "--jobs", jobs, "--where", "substr(x, n, 2) = 'bc'", file});
        EXPECT_EQ(r.status, 2) << jobs;
        EXPECT_EQ(r.err, "ruraziz-host: " + file + ":30002: substr()'s start is not a whole number: 'two' in "
                         "\"substr(x, n, 2)\" at column 1 of the expression\n") << jobs;
    }
}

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
