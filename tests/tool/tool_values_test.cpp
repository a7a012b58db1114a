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
#include "cli/unicode.h"
#include "tests/tool/tool_fixture.h"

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

// Whether this build can answer where: lower(), upper() and ILIKE need
// ICU (a build without it refuses them, which the tool's own tests check).
bool unicode_available_for(const std::string &where) {
    for (const char *needs : {"lower(", "upper(", "ilike"})
        if (where.find(needs) != std::string::npos) return cli::unicode::available();
    return true;
}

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
        {"substr(x, 1, 3) ~ '^SA.$'", "SAN JOSE", "yes"},
        {"x ~ '(a*)*(a|b)*c$'", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "no"},   // no backtracking to blow up
    };
    for (const auto &c : cases) {
        if (!unicode_available_for(c.where)) continue;
        EXPECT_EQ(on_x(c.where, c.x), c.says) << c.where << " on " << c.x;
    }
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
        if (!unicode_available_for(c.where)) continue;
        const std::string said = answer(c.where, header, {c.x, c.y});
        EXPECT_TRUE(starts_with(said, c.says)) << c.where << " on '" << c.x << "', '" << c.y << "': " << said;
    }
}

TEST(TextFunctions, UnknownFunctionListsThemAll) {
    EXPECT_EQ(on_x("frob(x) = 1", "1"),
              "bad expression at column 1: unknown function 'frob'; the functions are lower(), upper(), unaccent(), "
              "length(), trim(), ltrim(), rtrim(), substr(), coalesce(), abs(), round() and regexp_like()");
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
        if (!unicode_available_for(c.where)) continue;
        const run_result r = run({"filter", "--where", c.where, file});
        EXPECT_EQ(r.status, 0) << c.where << ": " << r.err;
        EXPECT_EQ(r.out, std::string("x,y\n") + c.kept) << c.where;
    }
}

TEST_F(ToolValues, RowErrorNamesTheLineWithEveryJobCount) {
    std::string csv = "x,n\n";
    for (int i = 0; i < 30000; i++) csv += "abcdef," + std::to_string(i % 5 + 1) + "\n";
    csv += "abcdef,0\nabcdef,two\n";
    const std::string file = write("cut.csv", csv);
    static const struct {
        const char *where, *says;
    } cases[] = {
        {"substr(x, n, 2) = 'bc' or n > 0", ":30003: substr()'s start is not a whole number: 'two' in \"substr(x, n, 2)\" at column 1 of the expression"},
        {"n > 0 and substr(x, n - 1, 2) = 'bc'", ":30003: arithmetic on a text that is not a number: 'two' in \"n - 1\" at column 21 of the expression"},
        {"100 / n > 30", ":30002: division by zero in \"100 / n\" at column 1 of the expression"},
        {"n % 0 = 1", ":2: division by zero in \"n % 0\" at column 1 of the expression"},
        {"n + 1 > 0 and x like 'a%'", ":30003: arithmetic on a text that is not a number: 'two' in \"n + 1\" at column 1 of the expression"},
    };
    for (const auto &c : cases) {
        for (const char *jobs : {"1", "3"}) {
            const run_result r = run({"filter", "--count", "--jobs", jobs, "--where", c.where, file});
            EXPECT_EQ(r.status, 2) << c.where << " " << jobs;
            EXPECT_EQ(r.err, "ruraziz-host: " + file + c.says + "\n") << c.where << " " << jobs;
        }
    }
}

TEST_F(ToolValues, DumpNamesTheNewKinds) {
    const run_result r = run({"dump", "-price * qty % 7 > 100 or abs(round(x, 1)) - 1 <= coalesce(y, 2)"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "   6                                                    /-VAR----(price)\n"
              "   5                                          /-NEG----|\n"
              "   4                                /-MUL----|\n"
              "   7                               |          \\-VAR----(qty)\n"
              "   3                      /-MOD----|\n"
              "   8                     |          \\-NUM----(7)\n"
              "   2            /-GT-----|\n"
              "   9           |          \\-NUM----(100)\n"
              "   1  --OR-----|\n"
              "  14           |                                        /-VAR----(x)\n"
              "  13           |                              /-ROUND--|\n"
              "  15           |                             |          \\-NUM----(1)\n"
              "  12           |                    /-ABS----|\n"
              "  11           |          /-SUB----|\n"
              "  16           |         |          \\-NUM----(1)\n"
              "  10            \\-LE-----|\n"
              "  18                     |          /-VAR----(y)\n"
              "  17                      \\-COALESC|\n"
              "  19                                \\-NUM----(2)\n");
}

TEST_F(ToolValues, ArithmeticKeepsTheRowsItShould) {
    std::string csv = "id,price,qty\n", kept = "id,price,qty\n";
    for (int i = 0; i < 2000; i++) {
        std::string line = std::to_string(i);
        line.append(",").append(std::to_string(i % 97)).append(".").append(std::to_string(i % 10)).append("5,");
        line.append(std::to_string(i % 7)).append("\n");
        csv += line;
        // price * qty > 100, in hundredths: exact in integers
        if ((i % 97 * 100 + i % 10 * 10 + 5) * (i % 7) > 10000) kept += line;
    }
    const std::string file = write("items.csv", csv);
    for (const char *jobs : {"1", "4"}) {
        const run_result r = run({"filter", "--jobs", jobs, "--where", "price * qty > 100", file});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == kept) << jobs;
    }
}

// ---- Arithmetic --------------------------------------------------------------

TEST(Arithmetic, Table) {
    static const struct {
        const char *where, *x, *says;
    } cases[] = {
        {"x + 1 = 61", "60", "yes"},
        {"x - 5 = 55", "60", "yes"},
        {"x-5 = 55", "60", "yes"},                // a sign after a value is an operator
        {"x = 5+1", "6", "yes"},
        {"-x = 5", "-5", "yes"},
        {"- x = -5", "5", "yes"},
        {"-(x) = -5", "5", "yes"},
        {"- -x = 5", "5", "yes"},
        {"+x = 5", "5", "yes"},
        {"x - -5 = 10", "5", "yes"},
        {"x * 2 + 1 = 11", "5", "yes"},           // * before +
        {"x + 2 * 3 = 11", "5", "yes"},
        {"(x + 2) * 3 = 21", "5", "yes"},
        {"x - 1 - 1 = 3", "5", "yes"},            // left to right
        {"x / 2 / 2 = 2", "8", "yes"},
        {"x % 4 % 3 = 0", "7", "yes"},
        {"x || 1 + 2 = '53'", "5", "yes"},        // + before ||, as in PostgreSQL
        {"x + 0.2 = 0.3", "0.1", "yes"},          // exact, where doubles are not
        {"x + 1 = 12345678901234567891", "12345678901234567890", "yes"},
        {"x + 0.000000000000000000001 > x", "1e20", "yes"},
        {"x * x = 152415787532388367501905199875019052100", "12345678901234567890", "yes"},
        {"x * 1e100000000 = 1e100000005", "100000", "yes"},
        {"x - x = 0", "-0", "yes"},
        {"x * 0 = 0", "-5", "yes"},
        {"x / 4 = 0.25", "1", "yes"},
        {"x / 3 = 0.33333333333333333333333333333333", "1", "yes"},   // 32 digits
        {"x / 3 = 0.3333333333333333333333333333333", "1", "no"},
        {"x / 3 = 0.66666666666666666666666666666667", "2", "yes"},   // rounded half away from zero
        {"x / 3 = 6.6666666666666666666666666666667", "20", "yes"},
        {"x / 7 = 0.14285714285714285714285714285714", "1", "yes"},
        {"x / 3 = 3333333333333333.3333333333333333", "10000000000000000", "yes"},   // beyond 2^53: the decimals' way
        {"x / 9007199254740991 = 1.1102230246251566636831481088739e-16", "1", "yes"},
        {"x / 999999999999999 = 1.000000000000001000000000000001e-15", "1", "yes"},
        {"x / -3 = -0.66666666666666666666666666666667", "2", "yes"},
        {"x / 3 * 3 = 1", "1", "no"},             // as in PostgreSQL
        {"x / 1 = x", "1234567890123456789012345678901234567890.5", "yes"},   // the operands' digits kept
        {"x / 0.5 = 2e9", "1e9", "yes"},
        {"x % 3 = -1", "-7", "yes"},              // the dividend's sign
        {"x % -3 = 1", "7", "yes"},
        {"x % 2.5 = 2", "7", "yes"},
        {"x % 0.001 = 0.0005", "1.2345", "yes"},
        {"abs(x) = 5", "-5", "yes"},
        {"abs(x - 10) = 5", "5", "yes"},
        {"round(x) = 3", "2.5", "yes"},           // half away from zero
        {"round(x) = -3", "-2.5", "yes"},
        {"round(x) = 0", "0.4", "yes"},
        {"round(x) = 1", "0.5", "yes"},
        {"round(x, 2) = 2.35", "2.345", "yes"},
        {"round(x, 2) = 10", "9.999", "yes"},
        {"round(x, -2) = 1200", "1249", "yes"},
        {"round(x, -2) = 0", "49", "yes"},
        {"round(x, -5) = 0", "49", "yes"},
        {"round(x, 3) = x", "1.5", "yes"},
        {"length(x) + 1 = 4", "abc", "yes"},
        {"coalesce(x, 0) + 1 = 1", "", "yes"},
        {"x + 1 > 0", " 5 ", "yes"},              // blanks, as the number rule's
        // Whole numbers take 64 bits while they fit, the decimals' way else.
        {"x + 1 = 8", "007", "yes"},
        {"x * 2 = -10", "-5", "yes"},
        {"x * x * x * x = 999999999999996000000000000005999999999999996000000000000001", "999999999999999", "yes"},
        {"x + 1 = 1234567890123457", "1234567890123456", "yes"},
        {"x + 1 = 6", "+5", "yes"},
        {"x + 1 = 6", "5.0", "yes"},
        {"x + 1 = 2", "-", "arithmetic on a text that is not a number: '-'"},
        {"x + 1 = 2", "", "null"},                // NULL in, NULL out
        {"-x = 1", "", "null"},
        {"x + 1 > 1e999999999999999999", "1", "no"},    // a constant outside arithmetic: any exponent
        {"x + 1 = 2", "abc", "arithmetic on a text that is not a number: 'abc' in \"x + 1\" at column 1 of the expression"},
        {"x / 0 = 1", "5", "division by zero in \"x / 0\" at column 1 of the expression"},
        {"x % (x - x) = 1", "5", "division by zero in \"x % (x - x)\" at column 1 of the expression"},
        {"x * 2 > 0", "1e999999999999999999999", "a number of more than 100000 digits, or beyond 10^1000000000000000, in arithmetic"},
        {"x + 1e200000 > 0", "1", "a number of more than 100000 digits"},
        {"round(x, 'a') = 1", "1", "bad expression at column 10: round() takes numbers, not a string constant"},
        {"x + 'a' = 1", "1", "bad expression at column 5: arithmetic takes numbers, not a string constant"},
        {"lower(x) * 2 = 1", "1", "bad expression at column 1: arithmetic takes numbers, not a function whose result is a text, lower()"},
        {"(x = 1) + 2 = 3", "1", "bad expression at column 1: arithmetic takes numbers, not a condition"},
        {"abs(x || 'a') = 1", "1", "bad expression at column 5: abs() takes numbers, not a text joined by ||"},
        {"substr(x, 'a') = 1", "1", "bad expression at column 11: substr() takes numbers, not a string constant"},
        {"x ** 2 = 4", "2", "bad expression at column 3: '**' is not an operator: an expression has no powers"},
        {"x = 5 +", "5", "bad expression at column 8: expected a value at the end"},
        {"1 + 2 = 3", "5", "\"1 + 2 = 3\" at column 1 of the expression compares constants only, so it is the same for every row"},
    };
    for (const auto &c : cases) {
        const std::string said = on_x(c.where, c.x);
        EXPECT_TRUE(starts_with(said, c.says)) << c.where << " on '" << c.x << "': " << said;
    }
}

// A comparison of whole numbers in 64 bits gives way to the general rules
// as soon as one side is not a plain whole number.
TEST(Arithmetic, WholeNumberComparisonsFollowTheGeneralRules) {
    static const struct {
        const char *where, *x, *y, *says;
    } cases[] = {
        {"x + 1 = y", "5", "6", "yes"},
        {"x + 1 = y", "5", "6.0", "yes"},
        {"x + 1 = y", "5", "abc", "no"},          // a text: compared as texts
        {"x + 1 < y", "5", "abc", "yes"},
        {"x + 1 = y", "5", "", "null"},
        {"x - y > 0", "-3", "-4", "yes"},
        {"x % y = 1", "7", "0", "division by zero"},
        {"x * y > 0", "4611686018427387904", "4", "yes"},
        {"length(x) = y", "h\xC3\xA9llo", "5", "yes"},     // characters, not bytes
        {"length(x) + 1 > y", "", "0", "null"},
        {"length(x) = y", "abc", "3.0", "yes"},
    };
    for (const auto &c : cases) {
        const std::string said = answer(c.where, {"x", "y"}, {c.x, c.y});
        EXPECT_TRUE(starts_with(said, c.says)) << c.where << " on '" << c.x << "', '" << c.y << "': " << said;
    }
}

TEST(Arithmetic, ColumnNamedLikeArithmeticGetsTheQuotingHint) {
    EXPECT_EQ(answer("last-name = 'x'", {"id", "last-name"}, {"1", "x"}),
              "unknown column 'last' at column 1 of the expression; the columns are: id, last-name "
              "(the column last-name goes in double quotes: \"last-name\")");
    EXPECT_EQ(answer("\"last-name\" = 'x'", {"id", "last-name"}, {"1", "x"}), "yes");
}

TEST(Arithmetic, NestingIsBounded) {
    std::string sum = "x";
    for (int i = 0; i < cli::max_nesting; i++) sum += " + 1";
    EXPECT_TRUE(starts_with(on_x(sum + " > 0", "1"), "bad expression at column")) << "a sum too deep to evaluate";
    std::string shallow = "x";
    for (int i = 0; i < cli::max_nesting / 2; i++) shallow += " + 1";
    EXPECT_EQ(on_x(shallow + " = " + std::to_string(1 + cli::max_nesting / 2), "1"), "yes");
}

// An exact decimal as the oracle holds it: mantissa * 10^-scale.
struct scaled {
    __int128 mantissa;
    int scale;
};

std::string text_of(scaled n) {
    const bool negative = n.mantissa < 0;
    unsigned __int128 m = static_cast<unsigned __int128>(negative ? -n.mantissa : n.mantissa);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m);
    std::string text(negative ? "-" : "");
    return text.append(digits).append("e-").append(std::to_string(n.scale));
}

__int128 power_of_ten(int n) {
    __int128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// Random decimals of up to 18 digits: their sums, differences, products
// and remainders, each exact, against the same in 128-bit integers; and
// each quotient within half a unit of its last kept digit.
TEST(Arithmetic, AgreesWithIntegersOnRandomDecimals) {
    std::mt19937_64 random(20270103);
    const auto random_decimal = [&random] {
        const long long magnitude = static_cast<long long>(random() % 1000000000000000000ULL) >> (random() % 60);
        // A third integers: they take the 64-bit path while they fit in 2^53.
        return scaled{random() % 2 ? magnitude : -magnitude, random() % 3 == 0 ? 0 : static_cast<int>(random() % 9)};
    };
    for (int i = 0; i < 3000; i++) {
        const scaled a = random_decimal(), b = random_decimal();
        const int scale = std::max(a.scale, b.scale);
        const __int128 x = a.mantissa * power_of_ten(scale - a.scale), y = b.mantissa * power_of_ten(scale - b.scale);
        const std::vector<std::string> row = {text_of(a), text_of(b)};
        const struct {
            const char *op;
            scaled expected;
        } results[] = {
            {"+", {x + y, scale}},
            {"-", {x - y, scale}},
            {"*", {a.mantissa * b.mantissa, a.scale + b.scale}},
            {"%", {y == 0 ? 0 : x % y, scale}},
        };
        for (const auto &r : results) {
            if (y == 0 && std::string(r.op) == "%") continue;
            const std::string where = std::string("x ") + r.op + " y = " + text_of(r.expected);
            ASSERT_EQ(answer(where, {"x", "y"}, row), "yes") << where << " with " << row[0] << ", " << row[1];
            // One unit of the last place off is another number.
            const std::string off = std::string("x ") + r.op + " y = " + text_of({r.expected.mantissa + 1, r.expected.scale});
            ASSERT_EQ(answer(off, {"x", "y"}, row), "no") << off;
        }
        // Integers a double holds divide in 64 bits, rounded as the decimals
        // are (operands of 20 digits and more take the decimals' way).
        if (b.mantissa != 0 && a.scale == 0 && b.scale == 0) {
            ASSERT_EQ(answer("x / y = (x * 1e19) / (y * 1e19)", {"x", "y"}, row), "yes") << row[0] << " / " << row[1];
        }
        // A quotient within half a unit of its 32nd digit: |q * y - x| <= 5e-32 * |q * y|.
        if (b.mantissa == 0) continue;
        const std::string bound = "abs(x / y * y - x) <= abs(x / y * y) * 0.00000000000000000000000000000005";
        ASSERT_EQ(answer(bound, {"x", "y"}, row), "yes") << row[0] << " / " << row[1];
    }
}

}  // namespace
