// The tool's expression language where a simple implementation goes
// wrong: the number rule at exponents of any length (a table of hostile
// cases and random writings checked against a small oracle), signs
// before numbers, and the hint that quotes a column of several words;
// the parts called directly, and the filter run for what needs a file;
// and the manual page stating the tool's limits as the sources set them.

#include "cli/binder.h"
#include "cli/csv.h"
#include "cli/number.h"
#include "cli/options.h"
#include "cli/parser.h"
#include "tests/tool/tool_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

int sign_of(int c) { return (c > 0) - (c < 0); }

// before, then count zeros, then after.
std::string zeros_between(const char *before, size_t count, const char *after) {
    return std::string(before).append(count, '0').append(after);
}

TEST(NumberOrder, HostileCases) {
    static const struct {
        std::string a, b;
        int order;                      // of a against b
    } cases[] = {
        {"1e999999999999999999999", "1e999999999999999999998", 1},
        {"10e999999999999999999998", "1e999999999999999999999", 0},
        {"0.1e1000000000000000000000", "1e999999999999999999999", 0},
        {"1.5e999999999999999999999", "1.49999999999999999999e999999999999999999999", 1},
        {"-1e999999999999999999999", "-1e999999999999999999998", -1},
        {"-1e999999999999999999999", "1e-999999999999999999999", -1},
        {"1e-999999999999999999999", "1e-999999999999999999998", -1},
        {"-.5e-1000000000000000000000", "-0.05e-999999999999999999999", 0},
        {"1e-99999999999999999999", "0", 1},
        {"-1e-99999999999999999999", "0", -1},
        // Zero is zero at any exponent, of either sign.
        {"0e99999999999999999999", "0", 0},
        {"-0e-99999999999999999999", "0e99999999999999999999", 0},
        {"0.000e99999999999999999999", "-0.0", 0},
        {"0e99999999999999999999", "1e-99999999999999999999", -1},
        // Across the written exponent's 18 and 19 digits, and a long long's end.
        {"1e999999999999999999", "1e1000000000000000000", -1},
        {"1000e999999999999999997", "1e1000000000000000000", 0},
        {"0.001e1000000000000000002", "1e999999999999999999", 0},
        {"1e9223372036854775807", "1e9223372036854775808", -1},
        {"9e9223372036854775807", "1e9223372036854775808", -1},
        {"10e9223372036854775807", "1e9223372036854775808", 0},
        {"1e-9223372036854775808", "1e-9223372036854775809", 1},
        // Leading zeros, in the digits and in the exponent.
        {"1e+0000000000000000000000001", "10", 0},
        {"00001.5e00000000000000000000000000003", "1500", 0},
        {"1e-0000000000000000000000000000", "1.0", 0},
        {zeros_between("1", 300, "e-999999999999999999999"), "1e-999999999999999999699", 0},
        {zeros_between("0.", 300, "1e999999999999999999999"), "1e999999999999999999698", 0},
        {"12345678901234567890e-99999999999999999999", "1.2345678901234567890e-99999999999999999980", 0},
        {"  +7e99999999999999999999\t", "7E+99999999999999999999", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sign_of(cli::compare_decimals(c.a, c.b)), c.order) << c.a << " against " << c.b;
        EXPECT_EQ(sign_of(cli::compare_decimals(c.b, c.a)), -c.order) << c.b << " against " << c.a;
    }
}

TEST(NumberValue, BeyondTheDoubleEitherWay) {
    const double inf = std::numeric_limits<double>::infinity();
    static const struct {
        std::string text;
        double value;
        bool exact;
    } cases[] = {
        {"1e999999999999999999999", inf, false},
        {"-1e999999999999999999999", -inf, false},
        {"1e-999999999999999999999", 0, false},
        {"0e99999999999999999999", 0, true},
        {"-0.000e-99999999999999999999", 0, true},
        {"1e400", inf, false},
        {"1e-400", 0, false},
        // Tiny although its exponent is large: the digits' place outweighs it.
        {zeros_between("0.", 200000, "1e150000"), 0, false},
        {zeros_between("1", 200000, "e-150000"), inf, false},
        {"1e0000000000000000000000000005", 1e5, true},
        {"  -00012.5000e-0001 ", -1.25, true},
    };
    for (const auto &c : cases) {
        double value = -42;
        bool exact = !c.exact;
        ASSERT_TRUE(cli::parse_decimal(c.text, &value, &exact)) << c.text.substr(0, 40);
        EXPECT_EQ(value, c.value) << c.text.substr(0, 40);
        EXPECT_EQ(exact, c.exact) << c.text.substr(0, 40);
    }
}

// A number as the oracle holds it: sign * mantissa * 10^(high * 10^19 + low).
struct oracle_number {
    int sign;
    long long mantissa;                 // 0 to 999999
    int high;
    long long low;
};

constexpr unsigned long long ten_to_19 = 10000000000000000000ULL;

// high * 10^19 + low in decimal, |low| < 10^19.
std::string power_text(int high, long long low) {
    if (high == 0) return std::to_string(low);
    const bool negative = high < 0;
    const unsigned long long whole = static_cast<unsigned long long>(negative ? -high : high);
    const long long rest = negative ? -low : low;
    std::string tail = std::to_string(rest >= 0 ? static_cast<unsigned long long>(rest)
                                                : ten_to_19 - static_cast<unsigned long long>(-rest));
    tail.insert(0, 19 - tail.size(), '0');
    std::string text = (rest >= 0 ? std::to_string(whole) : std::to_string(whole - 1)) + tail;
    text.erase(0, text.find_first_not_of('0'));
    return (negative ? "-" : "") + text;
}

int oracle_compare(oracle_number a, oracle_number b) {
    const int sign_a = a.mantissa ? a.sign : 0, sign_b = b.mantissa ? b.sign : 0;
    if (sign_a != sign_b) return sign_a < sign_b ? -1 : 1;
    if (sign_a == 0) return 0;
    // The power of the first digit, then the digits padded to one length.
    const auto first_power = [](const oracle_number &n) { return n.low + static_cast<long long>(std::to_string(n.mantissa).size()) - 1; };
    const auto padded = [](const oracle_number &n) {
        std::string digits = std::to_string(n.mantissa);
        return digits + std::string(6 - digits.size(), '0');
    };
    int magnitude = a.high != b.high ? (a.high < b.high ? -1 : 1)
                    : first_power(a) != first_power(b) ? (first_power(a) < first_power(b) ? -1 : 1) : 0;
    if (magnitude == 0) magnitude = sign_of(padded(a).compare(padded(b)));
    return sign_a * magnitude;
}

int pick_below(std::mt19937_64 &random, int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); }

// One of the many ways to write n: zeros before and after its digits, the
// point anywhere, blanks, signs and exponent letters of either kind.
std::string written(const oracle_number &n, std::mt19937_64 &random) {
    const auto pick = [&random](int count) { return static_cast<size_t>(pick_below(random, count)); };
    const std::string mantissa = std::to_string(n.mantissa);
    const size_t trailing = pick(4), digits = mantissa.size() + trailing;
    const size_t point = pick(static_cast<int>(digits) + 4);           // digits after the point
    std::string all(pick(3) + (point > digits ? point - digits : 0), '0');
    all.append(mantissa).append(trailing, '0');
    std::string text(pick(2), ' ');
    text.append(n.sign < 0 ? "-" : pick(3) == 0 ? "+" : "");
    text.append(all, 0, all.size() - point);
    if (point > 0 || pick(4) == 0) text.append(".").append(all, all.size() - point, std::string::npos);
    std::string exponent = power_text(n.high, n.low - static_cast<long long>(trailing) + static_cast<long long>(point));
    if (exponent != "0" || pick(2)) {
        const bool minus = exponent[0] == '-';
        text.append(pick(2) ? "e" : "E").append(minus ? "-" : pick(2) ? "+" : "");
        text.append(pick(3) * 7, '0').append(exponent, minus ? 1 : 0, std::string::npos);
    }
    return text.append(pick(2), '\t');
}

oracle_number random_number(std::mt19937_64 &random) {
    const auto pick = [&random](int count) { return pick_below(random, count); };
    static const long long bases[] = {0, 0, 1000000000000000000LL, -1000000000000000000LL, 9223372036854775000LL / 10};
    static const long long mantissas[] = {0, 1, 5, 10, 99, 12345, 99999, 100, 7};
    oracle_number n;
    n.sign = pick(2) ? 1 : -1;
    n.mantissa = pick(3) ? mantissas[pick(9)] : pick(100000);
    n.high = pick(5) - 2;
    n.low = bases[pick(5)] + pick(61) - 30;
    return n;
}

// Another number: a, one a step away from it in one of its parts, or any.
oracle_number near(oracle_number a, std::mt19937_64 &random) {
    switch (pick_below(random, 6)) {
    case 0: return a;
    case 1: return {a.sign, a.mantissa * 10, a.high, a.low - 1};          // the same number
    case 2: return {a.sign, a.mantissa, a.high, a.low + (pick_below(random, 2) ? 1 : -1)};
    case 3: return {a.sign, a.mantissa + 1, a.high, a.low};
    case 4: return {-a.sign, a.mantissa, a.high, a.low};
    default: return random_number(random);
    }
}

TEST(NumberOrder, RandomWritingsAgreeWithTheOracle) {
    std::mt19937_64 random(20260103);
    for (int i = 0; i < 20000; i++) {
        const oracle_number a = random_number(random), b = near(a, random);
        const std::string x = written(a, random), y = written(b, random);
        double value_x = 0, value_y = 0;
        bool exact_x = false, exact_y = false;
        ASSERT_TRUE(cli::parse_decimal(x, &value_x, &exact_x)) << x;
        ASSERT_TRUE(cli::parse_decimal(y, &value_y, &exact_y)) << y;
        const int expected = oracle_compare(a, b);
        ASSERT_EQ(sign_of(cli::compare_decimals(x, y)), expected) << x << " against " << y;
        if (exact_x && exact_y) {
            ASSERT_EQ((value_x > value_y) - (value_x < value_y), expected) << x << " against " << y;
        }
    }
}

// The constant on the right of the first comparison, once parsed.
const cli::expr &right_constant(const cli::expression &e) { return *e.root->children[1]; }

TEST(SignedConstant, IsANumber) {
    const double inf = std::numeric_limits<double>::infinity();
    static const struct {
        const char *source;
        double value;
        const char *text;               // what exact comparisons read
        size_t begin;                   // where the constant starts: its sign
    } cases[] = {
        {"a > +5", 5, "5", 4},
        {"a = -5", -5, "-5", 4},
        {"a = - 5", -5, "-5", 4},
        {"a = -1.5e3", -1500, "-1.5e3", 4},
        {"a = - -5", 5, "5", 4},
        {"a = +-2", -2, "-2", 4},
        {"a = -(5)", -5, "-5", 4},
        {"a = -.5", -0.5, "-.5", 4},
        {"a in (-5, +6)", -5, "-5", 6},
        {"a between -5 and +5", -5, "-5", 10},
        {"a = -1e999999999999999999999", -inf, "-1e999999999999999999999", 4},
        {"a=-1e-5", -1e-5, "-1e-5", 2},
    };
    for (const auto &c : cases) {
        cli::expression e;
        const cli::status s = cli::parse(c.source, &e);
        ASSERT_TRUE(s.ok()) << c.source << ": " << s.message();
        const cli::expr &constant = right_constant(e);
        EXPECT_EQ(constant.k, cli::number) << c.source;
        EXPECT_EQ(constant.numeric, c.value) << c.source;
        EXPECT_EQ(constant.value, c.text) << c.source;
        EXPECT_EQ(constant.begin, c.begin) << c.source;
    }
}

TEST(SignedConstant, RefusedBeforeAnythingButANumber) {
    static const struct {
        const char *source, *message;   // the message's start, after "bad expression at "
    } cases[] = {
        {"a = -'5'", "column 5: a sign stands before a number only, not before a string constant"},
        {"a = -lower(a)", "column 5: a sign stands before a number only, not before a function"},
        {"a = -(a = 1)", "column 5: a sign stands before a number only, not before a condition"},
        {"a = -(a || 'x')", "column 5: a sign stands before a number only, not before a text joined by ||"},
        {"a = 5-", "column 7: expected a value at the end"},
        {"a = --5", "column 5: '--' would start a comment in SQL"},
        {"a = -", "column 6: expected a value at the end"},
        {"a = + ", "column 7: expected a value at the end"},
    };
    for (const auto &c : cases) {
        cli::expression e;
        const cli::status s = cli::parse(c.source, &e);
        ASSERT_FALSE(s.ok()) << c.source;
        EXPECT_EQ(s.message().rfind(std::string("bad expression at ") + c.message, 0), 0u) << s.message();
    }
    cli::expression e;
    std::string deep = "a = ";
    for (int i = 0; i <= cli::max_nesting; i++) deep += "- ";
    const cli::status s = cli::parse(deep + "5", &e);
    EXPECT_NE(s.message().find("nested more than"), std::string::npos) << s.message();
}

TEST(QuotingHint, WordsAroundTheFault) {
    static const struct {
        const char *source;
        size_t at;
        std::vector<std::string> runs;
    } cases[] = {
        {"first name = 'A'", 6, {"first name"}},
        {"date of birth > 1", 5, {"date of birth", "date of", "of birth"}},
        {"last-name = 'x'", 4, {"last-name"}},
        {"x = 1 and first name = 'A'", 16, {"1 and first name", "and first name", "first name"}},
        {"e.mail = 'x'", 1, {"e.mail"}},
        {"name = 'A'", 5, {}},          // between a word and '='
        {"a = 5", 4, {}},
        {"", 0, {}},
    };
    for (const auto &c : cases) EXPECT_EQ(cli::joined_words(c.source, c.at), c.runs) << c.source;
}

TEST(QuotingHint, NamesTheHeadersColumn) {
    const std::vector<std::string> header = {"id", "first name", "Last Name", "date of", "say \"hi\" now"};
    static const struct {
        std::vector<std::string> runs;
        const char *hint;
    } cases[] = {
        {{"first name"}, " (the column first name goes in double quotes: \"first name\")"},
        {{"date of birth", "date of", "of birth"}, " (the column date of goes in double quotes: \"date of\")"},
        {{"last-name"}, " (did you mean the column Last Name? It goes in double quotes: \"Last Name\")"},
        {{"say hi now"}, " (did you mean the column say \"hi\" now? It goes in double quotes: \"say \"\"hi\"\" now\")"},
        {{"first names"}, ""},
        {{}, ""},
    };
    for (const auto &c : cases) EXPECT_EQ(cli::quoting_hint(header, c.runs), c.hint) << c.runs.size();
}

// Through the filter: the numbers of a file, and the hint from its header.
class ToolExpression : public Tool {};

TEST_F(ToolExpression, FilterComparesHugeExponentsAndSignedConstants) {
    const std::string file = write("e.csv", "x\n1e999999999999999999999\n-5\n+5\n");
    static const struct {
        const char *where, *kept;
    } cases[] = {
        {"x = 1e999999999999999999998", "x\n"},
        {"x > 1e999999999999999999998", "x\n1e999999999999999999999\n"},
        {"x in (- 5, +10e999999999999999999998)", "x\n1e999999999999999999999\n-5\n"},
    };
    for (const auto &c : cases) {
        const run_result r = run({"filter", "--where", c.where, file});
        EXPECT_EQ(r.status, 0) << c.where << ": " << r.err;
        EXPECT_EQ(r.out, c.kept) << c.where;
    }
}

TEST_F(ToolExpression, BadExpressionQuotesTheColumnItsWordsName) {
    const std::string file = write("people.csv", "id,first name,last\n1,Ann,Lee\n");
    const run_result spaced = run({"filter", "--where", "id > 0 and first name = 'Ann'", file});
    EXPECT_EQ(spaced.status, 2);
    EXPECT_EQ(spaced.err.substr(0, spaced.err.find('\n')),
              "ruraziz-host: bad expression at column 18: unknown keyword 'name': expected an operator "
              "(= <> < > <= >= =* ~ !~ LIKE ILIKE IN BETWEEN IS), AND, OR or the end "
              "(the column first name goes in double quotes: \"first name\")");
    // Without a header, or with words that name no column, no hint.
    const run_result unnamed = run({"filter", "--no-header", "--where", "first name = 'Ann'", file});
    EXPECT_EQ(unnamed.err.find("double quotes"), std::string::npos) << unnamed.err;
    const run_result other = run({"filter", "--where", "first names = 'Ann'", file});
    EXPECT_EQ(other.err.find("double quotes"), std::string::npos) << other.err;
}

// n with a comma between each three digits: 1,048,576.
std::string with_separators(size_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

TEST(ManualLimits, StatesEachLimitAsTheSourcesSetIt) {
    std::ifstream f(std::string(RURAZIZ_SOURCE_DIR) + "/docs/ruraziz-host.1");
    std::string page{std::istreambuf_iterator<char>(f), {}};
    for (size_t at; (at = page.find("\\-")) != std::string::npos;) page.erase(at, 1);
    const size_t begin = page.find(".SH LIMITS\n");
    ASSERT_NE(begin, std::string::npos) << "no LIMITS section";
    const std::string limits = page.substr(begin, page.find(".SH ", begin + 1) - begin);
    const std::string stated[] = {
        std::to_string(cli::csv_reader::max_record_bytes >> 20) + " MiB",
        with_separators(cli::csv_reader::max_fields) + " fields",
        with_separators(cli::csv_reader::max_fields) + " columns",
        "at most " + std::to_string(cli::max_nesting) + " levels",
        "at most " + std::to_string(cli::max_jobs) + " threads",
    };
    for (const std::string &limit : stated) EXPECT_NE(limits.find(limit), std::string::npos) << limit;
}

}  // namespace
