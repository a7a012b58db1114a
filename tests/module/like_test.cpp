// The LIKE operator through slots 6, 8 and 9 of the loaded module.

#include "like/like_pattern.h"
#include "tests/support/like_oracle.h"
#include "tests/module/module_fixture.h"

#include <cstring>
#include <random>

namespace {

struct outcome {
    int32_t result;
    int32_t status;
    bool operator==(const outcome &) const = default;
};

std::ostream &operator<<(std::ostream &os, const outcome &o) {
    return os << "{result " << o.result << ", status 0x" << std::hex << o.status << std::dec << "}";
}

constexpr int32_t untouched = 0x5A5A5A5A;     // status sentinel

class Like : public ModuleTest {
protected:
    recorder::pool pool;
    void *slot = nullptr;

    outcome run(const std::string &pattern, const std::string &subject,
                const char *escape = nullptr, int32_t mode = LIKE_MODE_TRANSIENT,
                void **cache = nullptr, int32_t escape_length = -1) {
        const recorder::like_escape e =
            escape ? recorder::like_escape{escape, escape_length >= 0
                                                      ? escape_length
                                                      : static_cast<int32_t>(std::strlen(escape))}
                   : recorder::like_escape{};
        like_request r = recorder::make_like_request(pool.object(), subject, pattern, e, mode, cache);
        r.status = untouched;
        const int32_t result = mv().like_evaluate(&r);
        return {result, r.status};
    }
    outcome cached(const std::string &pattern, const std::string &subject,
                   const char *escape = nullptr, int32_t mode = LIKE_MODE_CACHED) {
        return run(pattern, subject, escape, mode, &slot);
    }
    void release_slot() { run("", "", nullptr, LIKE_MODE_RELEASE, &slot); }

    void TearDown() override {
        if (slot) release_slot();
        EXPECT_EQ(pool.live_blocks(), 0) << "blocks left in the pool";
    }

    const like_pattern *record() const { return static_cast<const like_pattern *>(slot); }
    int node_count() const {
        int n = 0;
        for (const like_segment *s = record() ? record()->segments : nullptr; s; s = s->next) n++;
        return n;
    }
};

// One compiled list as text: L'abc' a literal run, P'abc' a literal after
// "%", Wn and PWn wildcard runs, % the trailing "%"; ^xx a nonzero escape
// byte.
std::string describe(const like_pattern *record) {
    std::string out;
    const like_segment *previous = nullptr;
    for (const like_segment *s = record->segments; s; previous = s, s = s->next) {
        if (!out.empty()) out += ' ';
        if (s->previous != previous) out += "<bad link>";
        auto literal = [&] {
            std::string text;
            for (int32_t i = 0; i < s->count; i++) text += static_cast<char>(s->literal[i]);
            return "'" + text + "'";
        };
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
        // on a literal prepended to a temporary string.
        switch (s->kind) {
        case LIKE_LITERAL_RUN: out += 'L'; out += literal(); break;
        case LIKE_WILDCARD_RUN: out += 'W'; out += std::to_string(s->count); break;
        case LIKE_LITERAL_AFTER_PERCENT: out += 'P'; out += literal(); break;
        case LIKE_WILDCARD_AFTER_PERCENT: out += "PW"; out += std::to_string(s->count); break;
        case LIKE_TRAILING_PERCENT: out += '%'; break;
        default: out += '?'; out += std::to_string(s->kind);
        }
        if (s->escape_byte) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "^%02x", s->escape_byte);
            out += hex;
        }
        if (s->match_position != 0) out += "<position not reset>";
    }
    return out;
}

struct compile_case {
    const char *pattern;
    const char *escape;
    const char *nodes;                  // null: the compile fails with the escape status
};

const compile_case compiled_forms[] = {
    {"", nullptr, ""},
    {"%", nullptr, "%"},
    {"%%%", nullptr, "%"},
    {"abc", nullptr, "L'abc'"},
    {"a%b_", nullptr, "L'a' P'b' W1"},
    {"a%b%c", nullptr, "L'a' P'b' P'c'"},
    {"%_z", nullptr, "PW1 L'z'"},
    {"_%_", nullptr, "W1 PW1"},
    {"%__x%", nullptr, "PW2 L'x' %"},
    {"___", nullptr, "W3"},
    {"%__", nullptr, "PW2"},
    {"%a_", nullptr, "P'a' W1"},
    {"%_a", nullptr, "PW1 L'a'"},
    {"a##b", "#", "L'a#b'^23"},
    {"a#%b", "#", "L'a%b'^23"},
    {"%#_", "#", "P'_'^23"},
    {"a%_b", "#", "L'a'^23 PW1 L'b'^23"},
    {"%", "#", "%"},
    {"##", "#", "L'#'^23"},
    {"#%", "#", "L'%'^23"},
    {"#_", "#", "L'_'^23"},
    {"ab#", "#", nullptr},
    {"#a", "#", nullptr},
    {"#", "#", nullptr},
    {"a__b", "_", "L'a_b'^5f"},
    {"__", "_", "L'_'^5f"},
    {"a_b", "_", nullptr},
    {"_", "_", nullptr},
    {"a%%b", "%", "L'a%b'^25"},
};

TEST_F(Like, CompiledForms) {
    for (const compile_case &c : compiled_forms) {
        SCOPED_TRACE(std::string("pattern '") + c.pattern + "' escape " + (c.escape ? c.escape : "none"));
        const outcome o = cached(c.pattern, "", c.escape, LIKE_MODE_PREPARE);
        if (c.nodes) {
            EXPECT_EQ(o, (outcome{1, 0}));
            ASSERT_NE(record(), nullptr);
            EXPECT_EQ(describe(record()), c.nodes);
        } else {
            EXPECT_EQ(o, (outcome{0, RZ_STATUS_ESCAPE_SEQUENCE}));
            EXPECT_EQ(node_count(), 0);
        }
        release_slot();
        EXPECT_EQ(pool.live_blocks(), 0);
    }
}

TEST_F(Like, EscapesAreRemovedInPlace) {
    cached("a##b", "", "#", LIKE_MODE_PREPARE);
    const uint16_t *units = record()->pattern_text.units;
    EXPECT_EQ(units[0], u'a');
    EXPECT_EQ(units[1], u'#');
    EXPECT_EQ(units[2], u'b');
    EXPECT_EQ(units[3], 0);
    EXPECT_EQ(record()->pattern_text.length, 4);
}

struct match_case {
    const char *pattern;
    const char *subject;
    int32_t expected;
};

const match_case matches[] = {
    {"a%b_", "axxbz", 1},   {"a%b_", "ab", 0},      {"a%b_", "abz  ", 1},
    {"a%b_", "abzz", 0},    {"a%b_", "abzbz", 1},   {"%ab", "aab", 1},
    {"%ab", "abab", 1},     {"a%b%c", "aXbYc", 1},  {"_%_", "abc", 1},
    {"_%_", "a", 0},        {"%_z", "xyz", 1},      {"%_z", "z", 0},
    {"", "", 1},            {"", "   ", 1},         {"", "a", 0},
    {"", " a", 0},          {"%", "", 1},           {"%", "anything", 1},
    {"abc", "abc  ", 1},    {"abc", "abc\t", 0},
    {"abc", "ABC", 0},      {"abc ", "abc", 0},     {"abc_", "abc", 0},
    {"_", " ", 1},          {"_", "", 0},           {"%a%a%b", "aaaab", 1},
    {"%a%a%b", "aab", 1},   {"%a%a%b", "ab", 0},    {"a%", "a", 1},
    {"%b", "ab  ", 1},      {"%b ", "ab", 0},       {"%x%", "abxcd", 1},
    {"%_%_%", "a", 0},      {"%_%_%", "ab", 1},     {"ab%cd%ef", "abcdXcdef", 1},
    {"%aab", "aaab", 1},    {"%aab", "aabaab", 1},  {"%ab_d%", "xabxabcd", 1},
    // A last literal after "%" can only end where the trailing blanks begin.
    {"%xyz", "xyz   ", 1},  {"%xyz", "axyzxyz", 1}, {"%xyz", "xyzxy", 0},
    {"%xyz", "xy", 0},      {"%a", "   ", 0},       {"ab%b", "ab", 0},
    {"ab%b", "abb ", 1},    {"%a%aa", "aaa", 1},    {"%a%aa", "aa", 0},
    {"_%ab", "ab", 0},      {"%a b", "xa b  ", 1},  {"%b ", "ab  ", 1},
    {"% ", "  ", 1},        {"%b ", "ab", 0},       {"%xy", "xy x", 0},
    // A leading literal run decides alone when it fails.
    {"abc%", "abd", 0},     {"ab_", "abc", 1},      {"ab", "ab x", 0},
    {"ab", "a", 0},         {"ab%", "ab", 1},       {"a_c%d", "abcxd", 1},
    // ... and its first unit alone, before anything else is set up.
    {"Sm%", "Jones", 0},    {"Sm%", "Sa", 0},       {"Sm%", "Smith", 1},
    {"Sm%", "", 0},         {"S", " ", 0},          {" S%", " Sam", 1},
    {"S_ith", "Smith", 1},  {"S_ith", "smith", 0},  {"S%n", "Sn", 1},
    // A prefix of up to four units, and runs without a choice point, have
    // steps of their own: each unit of the run, subjects shorter than it,
    // an escaped "%" in the run, runs longer than eight units.
    {"abcd%", "abcd", 1},   {"abcd%", "abcx", 0},   {"abcd%", "abc", 0},
    {"abcd%", "xbcd", 0},   {"abcd%", "abxd", 0},   {"abcde%", "abcdx", 0},
    {"a%", "", 0},          {"ab%", "a", 0},        {"_r%", "Bruno", 1},
    {"_r%", "r", 0},        {"_r%", "Ar", 1},       {"a_c", "abc   ", 1},
    {"a_c", "abc x", 0},    {"a_c", "ab", 0},       {"__", "  ", 1},
    {"_a_b%", "xaxbyy", 1}, {"_a_b%", "xaxcyy", 0}, {"_abcdefghij", "xabcdefghij", 1},
    {"a_abcdefghij%", "axabcdefghiX", 0},   {"__r%", "ab", 0},      {"__r%", "abr", 1},
    {"_r", "xr  ", 1},      {"_r", "xrr", 0},       {"_rs_", "arsx", 1},    {"_rs_", "arxx", 0},
    // '%abc' and '%abc%' have steps of their own: literals of more than
    // eight units, subjects with fewer and with more than eight starts.
    {"%abcdefghij", "xxabcdefghij  ", 1},  {"%abcdefghij", "abcdefghi", 0},
    {"%abcdefghij", "abcdefghijx", 0},     {"%abcdefghij%", "xabcdefghijx", 1},
    {"%abcdefghij%", "abcdefghiXj", 0},    {"%abcdefghij%", "abcdefghij", 1},
    {"%ab%", "xxxxxxab", 1},               {"%ab%", "xxxxxxxab", 1},
    {"%ab%", "xxxxxxxxxxxxxxxxxab", 1},    {"%ab%", "xxxxxxxxxxxxxxxxxa", 0},
    {"%ab%", "a", 0},                      {"%ab%", "", 0},
    {"%ab", "", 0},                        {"%ab", "b", 0},
    {"%a %", "xa y", 1},                   {"%ab", "abab  ", 1},
    // ... and so has a leading run, of eight units or fewer and of more.
    {"Sm%", "S", 0},                       {"abc%", "abc", 1},
    {"abcdefghij%", "abcdefghijxx", 1},    {"abcdefghij%", "abcdefghiX", 0},
    {"abcdefghij", "abcdefghij  ", 1},     {"abcdefghij", "abcdefghi", 0},
    {"abcdefghij_%", "abcdefghij", 0},     {"ab%c", "abxc ", 1},
};

TEST_F(Like, MatcherExamples) {
    for (const match_case &c : matches) {
        EXPECT_EQ(run(c.pattern, c.subject).result, c.expected)
            << "'" << c.pattern << "' on '" << c.subject << "'";
        EXPECT_EQ(run(c.pattern, c.subject, nullptr, LIKE_MODE_CACHED, &slot).result, c.expected)
            << "cached: '" << c.pattern << "' on '" << c.subject << "'";
        release_slot();
    }
}

TEST_F(Like, ZeroUnitIsNotABlank) {
    const std::string subject("abc\0", 4);
    like_request r{};
    r.pool = pool.object();
    r.subject = subject.data();
    r.subject_length = 4;
    r.pattern = "abc";
    r.pattern_length = 3;
    EXPECT_EQ(mv().like_evaluate(&r), 0);
}

TEST_F(Like, EscapedPatternMatches) {
    EXPECT_EQ(run("a#%b", "a%b", "#").result, 1);
    EXPECT_EQ(run("a#%b", "axb", "#").result, 0);
    EXPECT_EQ(run("a%#_", "axx_", "#").result, 1);
    EXPECT_EQ(run("a%#_", "axx", "#").result, 0);
}

TEST_F(Like, CachedPatternIsUsedWithoutReadingTheNewOne) {
    EXPECT_EQ(cached("a%", "abc"), (outcome{1, 0}));
    EXPECT_EQ(cached("zzz", "xbc"), (outcome{0, 0}));
    EXPECT_EQ(cached("zzz", "a"), (outcome{1, 0}));
    // Another first escape byte compiles anew.
    EXPECT_EQ(cached("zzz", "zzz", "#"), (outcome{1, 0}));
    EXPECT_EQ(describe(record()), "L'zzz'^23");
}

TEST_F(Like, ModesThatActAsCached) {
    for (int32_t mode : {1, 5, -1, 100}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(cached("a%", "abc", nullptr, mode).result, 1);
        EXPECT_EQ(cached("zzz", "axx", nullptr, mode).result, 1);
        EXPECT_EQ(node_count(), 2);
        release_slot();
    }
}

TEST_F(Like, PrepareCompilesWithoutMatching) {
    EXPECT_EQ(cached("abc", "abd", nullptr, LIKE_MODE_PREPARE), (outcome{1, 0}));
    EXPECT_EQ(describe(record()), "L'abc'");
    EXPECT_EQ(cached("abc", "abd", nullptr, LIKE_MODE_CACHED), (outcome{0, 0}));
    EXPECT_EQ(cached("abc", "abd", nullptr, LIKE_MODE_PREPARE), (outcome{0, 0}));
    EXPECT_EQ(cached("abc", "abc", nullptr, LIKE_MODE_PREPARE), (outcome{1, 0}));
    // Without a slot it still answers 1 unmatched, and keeps nothing.
    EXPECT_EQ(run("abc", "xyz", nullptr, LIKE_MODE_PREPARE), (outcome{1, 0}));
}

TEST_F(Like, RecompileAlwaysCompiles) {
    cached("a%", "abc");
    EXPECT_EQ(cached("zzz", "zzz", nullptr, LIKE_MODE_RECOMPILE), (outcome{1, 0}));
    EXPECT_EQ(describe(record()), "L'zzz'");
    EXPECT_EQ(cached("q", "abc"), (outcome{0, 0}));
}

TEST_F(Like, ReleaseEmptiesTheSlot) {
    cached("a%b", "abc", "#");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(cached("x", "x", nullptr, LIKE_MODE_RELEASE), (outcome{0, 0}));
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(pool.live_blocks(), 0);
    // Also on an empty slot: nothing is compiled.
    EXPECT_EQ(cached("x", "x", nullptr, LIKE_MODE_RELEASE), (outcome{0, 0}));
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(pool.allocations(), 5);
}

TEST_F(Like, ReleaseWithoutSlotWritesNothing) {
    EXPECT_EQ(run("a", "a", nullptr, LIKE_MODE_RELEASE, nullptr), (outcome{0, untouched}));
    EXPECT_EQ(pool.allocations(), 0);
    EXPECT_TRUE(host().service_calls.empty());
}

TEST_F(Like, TransientWithoutSlotReleasesEverything) {
    struct { const char *pattern, *subject, *escape; outcome expected; } cases[] = {
        {"a%b", "axb", nullptr, {1, 0}},
        {"a%b", "axc", nullptr, {0, 0}},
        {"a#", "a", "#", {0, 0}},          // reported as a message
        {"a", "a", "##", {0, 0}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.pattern, c.subject, c.escape), c.expected) << c.pattern;
        EXPECT_EQ(pool.live_blocks(), 0) << c.pattern;
    }
    // temporary slot, record, subject units, pattern units, two nodes
    pool.reset();
    run("a%b", "axb");
    EXPECT_EQ(pool.allocations(), 6);
}

TEST_F(Like, TransientWithSlotKeepsRecordButNoNodes) {
    EXPECT_EQ(cached("abc", "abc", nullptr, LIKE_MODE_TRANSIENT).result, 1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(node_count(), 0);
    // The record holds no compiled pattern, so a cached call compiles.
    EXPECT_EQ(cached("abc", "abc"), (outcome{1, 0}));
    EXPECT_EQ(describe(record()), "L'abc'");
    // A transient call on a filled slot drops its nodes.
    EXPECT_EQ(cached("x%", "xy", nullptr, LIKE_MODE_TRANSIENT).result, 1);
    EXPECT_EQ(node_count(), 0);
}

// A reused work buffer keeps the units of a longer subject behind a
// shorter one: only the new subject's units may decide.
TEST_F(Like, ShorterSubjectAfterLongerOneInTheSameBuffer) {
    const struct {
        const char *pattern, *longer, *shorter;
    } cases[] = {{"abc%", "abcdef", "ab"}, {"a%", "abc", ""},  {"a_c", "abc", "ab"},
                 {"ab", "ab", "a"},        {"_b%", "ab", "a"}, {"abc%", "abc", "   "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(cached(c.pattern, c.longer).result, 1);
        EXPECT_EQ(cached(c.pattern, c.shorter).result, 0);
        release_slot();
    }
}

TEST_F(Like, FailedCompileLeavesNoPatternToReuse) {
    EXPECT_EQ(cached("ab#", "ab", "#"), (outcome{0, 0}));
    EXPECT_EQ(node_count(), 0);
    EXPECT_EQ(cached("abc", "abc"), (outcome{1, 0}));
}

TEST_F(Like, KeptEmptyPatternIsReused) {
    EXPECT_EQ(cached("", "  "), (outcome{1, 0}));
    EXPECT_EQ(cached("abc", "   "), (outcome{1, 0}));
    EXPECT_EQ(cached("abc", "abc"), (outcome{0, 0}));
    EXPECT_EQ(host().widen_calls.back().flags, RZ_WIDEN_SUBJECT);
}

TEST_F(Like, FirstNodeWithoutEscapeByteCompilesEveryTime) {
    for (const char *pattern : {"%_a", "%"}) {
        SCOPED_TRACE(pattern);
        cached(pattern, "xa", "#");
        host().widen_calls.clear();
        cached(pattern, "xa", "#");
        ASSERT_EQ(host().widen_calls.size(), 3u);
        EXPECT_EQ(host().widen_calls[2].flags, RZ_WIDEN_PATTERN);
        release_slot();
    }
    cached("%a", "xa", "#");
    host().widen_calls.clear();
    cached("%a", "xa", "#");
    EXPECT_EQ(host().widen_calls.size(), 2u);
}

struct error_case {
    const char *pattern;
    const char *escape;
    int32_t escape_length;
    int32_t status;
};

const error_case errors[] = {
    {"ab#", "#", 1, RZ_STATUS_ESCAPE_SEQUENCE},
    {"#a", "#", 1, RZ_STATUS_ESCAPE_SEQUENCE},
    {"ab", "##", 2, RZ_STATUS_ESCAPE_LENGTH},
    {"ab", "#", 0, RZ_STATUS_ESCAPE_LENGTH},
    {"ab", "\xC3\xA9\xC3\xA9", 4, RZ_STATUS_ESCAPE_LENGTH},
};

// Where the error goes follows the mode given, with a slot or without.
TEST_F(Like, ErrorsInPrepareModeGoToStatus) {
    for (void **call_slot : {&slot, static_cast<void **>(nullptr)}) {
        for (const error_case &c : errors) {
            SCOPED_TRACE(std::string(c.pattern) + (call_slot ? " with a slot" : " without"));
            host().reset();
            EXPECT_EQ(run(c.pattern, "ab", c.escape, LIKE_MODE_PREPARE, call_slot, c.escape_length),
                      (outcome{0, c.status}));
            EXPECT_TRUE(host().messages.empty());
            EXPECT_EQ(host().used_flags[30], 0);
            if (call_slot) release_slot();
        }
    }
}

TEST_F(Like, ErrorsInOtherModesBecomeMessage74) {
    for (int32_t mode : {0, 1, 2}) {
        for (const error_case &c : errors) {
            SCOPED_TRACE(std::string(c.pattern) + " mode " + std::to_string(mode));
            host().reset();
            EXPECT_EQ(run(c.pattern, "ab", c.escape, mode, &slot, c.escape_length), (outcome{0, 0}));
            ASSERT_EQ(host().messages.size(), 1u);
            const recorder::message &m = host().messages[0];
            EXPECT_EQ(m.context, nullptr);
            EXPECT_EQ(m.group, 58);
            EXPECT_EQ(m.number, 74);
            EXPECT_EQ(m.status, c.status);
            const auto &calls = host().service_calls;
            ASSERT_GE(calls.size(), 2u);
            EXPECT_STREQ(calls[calls.size() - 2], "host_set_status");
            EXPECT_STREQ(calls.back(), "host_message");
            release_slot();
        }
    }
}

TEST_F(Like, EscapeLengthOnReuseKeepsTheSlot) {
    cached("a%", "ab", "#");
    EXPECT_EQ(run("zz", "ab", "#x", LIKE_MODE_CACHED, &slot, 2), (outcome{0, 0}));
    EXPECT_EQ(describe(record()), "L'a'^23 %");
    // An escape of length 0 has no first byte: it compiles, and fails first.
    EXPECT_EQ(run("zz", "ab", "#", LIKE_MODE_PREPARE, &slot, 0), (outcome{0, RZ_STATUS_ESCAPE_LENGTH}));
    EXPECT_EQ(describe(record()), "L'a'^23 %");
    EXPECT_EQ(cached("zz", "abc", "#"), (outcome{1, 0}));
}

TEST_F(Like, ArgumentEntryUsesTheHostPool) {
    char escape = '#';
    void *args_slot = nullptr;
    EXPECT_EQ(mv().like_evaluate_args("a%b", 3, "a#%b", 4, LIKE_MODE_TRANSIENT, nullptr, &escape), 1);
    EXPECT_EQ(mv().like_evaluate_args("ab", 2, "ab#", 3, LIKE_MODE_PREPARE, &args_slot, &escape), 0);
    EXPECT_TRUE(host().messages.empty());
    EXPECT_EQ(mv().like_evaluate_args("ab", 2, "ab#", 3, LIKE_MODE_CACHED, &args_slot, &escape), 0);
    EXPECT_EQ(host().messages.size(), 1u);
    EXPECT_EQ(mv().like_evaluate_args("abc", 3, "a_c", 3, LIKE_MODE_CACHED, &args_slot, nullptr), 1);
    EXPECT_EQ(mv().like_evaluate_args("", 0, "", 0, LIKE_MODE_RELEASE, &args_slot, nullptr), 0);
    EXPECT_EQ(args_slot, nullptr);
    EXPECT_GT(host().like_pool().allocations(), 0);
    EXPECT_EQ(host().like_pool().live_blocks(), 0);
    EXPECT_EQ(pool.allocations(), 0);
}

TEST_F(Like, ConversionOrder) {
    cached("a%", "subject", "#");
    ASSERT_EQ(host().widen_calls.size(), 3u);
    EXPECT_EQ(host().widen_calls[0].text, "#");
    EXPECT_EQ(host().widen_calls[0].flags, 0);
    EXPECT_EQ(host().widen_calls[1].text, "subject");
    EXPECT_EQ(host().widen_calls[1].flags, 0);
    EXPECT_EQ(host().widen_calls[2].text, "a%");
    EXPECT_EQ(host().widen_calls[2].flags, 8);
    host().widen_calls.clear();
    cached("ignored", "other", "#");
    ASSERT_EQ(host().widen_calls.size(), 2u);
    EXPECT_EQ(host().widen_calls[0].text, "#");
    EXPECT_EQ(host().widen_calls[1].text, "other");
}

TEST_F(Like, UnitBlocksGrowOnlyWhenTooSmall) {
    cached("%", std::string(10, 'x'));
    const int32_t lengths[] = {127, 128, 300, 200, 301};
    const int32_t capacities[] = {128, 129, 301, 301, 302};
    const bool replaced[] = {false, true, true, false, true};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(lengths[i]);
        pool.clear_calls();
        cached("%", std::string(static_cast<size_t>(lengths[i]), 'x'));
        EXPECT_EQ(record()->subject_text.capacity, capacities[i]);
        if (replaced[i]) {
            ASSERT_EQ(pool.calls().size(), 2u);
            EXPECT_FALSE(pool.calls()[0].allocate);
            EXPECT_TRUE(pool.calls()[1].allocate);
            EXPECT_EQ(pool.calls()[1].size, 2 * capacities[i]);
        } else {
            EXPECT_TRUE(pool.calls().empty());
        }
    }
    EXPECT_EQ(record()->pattern_text.capacity, 128);
}

TEST_F(Like, PoolFlagsAndSizes) {
    cached("a%b_c", "axbyc", "#");
    cached("a%b_c", "axbyc", nullptr, LIKE_MODE_RECOMPILE);
    run("a%b", "ab", "#");
    release_slot();
    for (const recorder::pool_call &call : pool.calls()) {
        if (call.allocate) {
            EXPECT_EQ(call.flags, 6u);
            EXPECT_TRUE(call.size == 8 || call.size == 40 || call.size == 256) << call.size;
        } else {
            EXPECT_EQ(call.flags, 4u);
            EXPECT_EQ(call.size, -1);
        }
    }
}

TEST_F(Like, ReusingCallAllocatesNothing) {
    cached("%needle%", "hay needle hay");
    pool.clear_calls();
    for (int i = 0; i < 100; i++) cached("%needle%", "more hay and a needle");
    EXPECT_TRUE(pool.calls().empty());
}

using LikeDeath = Like;

TEST_F(LikeDeath, RefusedAllocationIsFatalWithItsCode) {
    // Allocation order of this call: temporary slot, record, escape and
    // subject units, pattern units, first node.
    struct { int64_t refused; const char *code; } sites[] = {
        {1, "code 0x3F8"}, {2, "code 0x3F8"}, {3, "code 0x3F8"},
        {4, "code 0x3F8"}, {5, "code 0x80000803"}, {6, "code 0x80000803"},
    };
    for (const auto &site : sites) {
        SCOPED_TRACE(site.refused);
        EXPECT_EXIT(
            {
                pool.refuse_allocation(site.refused);
                run("a%b", "ab", "#");
            },
            ::testing::ExitedWithCode(70), site.code);
    }
}

TEST_F(Like, Utf8TextsMatchByUnits) {
    const char *e_acute = "\xC3\xA9";                 // one unit
    const char *emoji = "\xF0\x9F\x98\x80";           // two units
    EXPECT_EQ(run(std::string("caf") + e_acute, std::string("caf") + e_acute).result, 1);
    EXPECT_EQ(run("caf_", std::string("caf") + e_acute).result, 1);
    EXPECT_EQ(run("caf_", std::string("caf") + emoji).result, 0);
    EXPECT_EQ(run("caf__", std::string("caf") + emoji).result, 1);
    EXPECT_EQ(run(std::string("%") + e_acute + "%", std::string("na") + e_acute + "ve").result, 1);
    EXPECT_EQ(run(std::string("%") + emoji, std::string("x") + emoji + "  ").result, 1);
    EXPECT_EQ(run("a%b", "a\xFF" "b").result, 1);     // invalid byte: one unit U+FFFD
    EXPECT_EQ(run("a_b", "a\xFF" "b").result, 1);
    EXPECT_EQ(run(std::string("x") + e_acute + "y", "xy", e_acute).result, 0);
    EXPECT_EQ(run(std::string("x") + e_acute + "%y", "x%y", e_acute).result, 1);
}

TEST_F(Like, LongSubjectMatchesFarIn) {
    std::string subject(100000, 'a');
    subject.replace(70000, 6, "needle");
    EXPECT_EQ(run("%needle%", subject).result, 1);
    EXPECT_EQ(run("%needle", subject).result, 0);
    EXPECT_EQ(run("%needle" + std::string(29994, 'a'), subject).result, 1);
    EXPECT_EQ(cached("%needle%", subject).result, 1);
    ASSERT_EQ(node_count(), 2);
    EXPECT_EQ(record()->segments->match_position, 70000);
    std::string tail = subject.substr(0, 50000) + "xyz" + std::string(50000, ' ');
    EXPECT_EQ(run("%xyz", tail).result, 1);
}

TEST_F(Like, PatternLongerThan32767Units) {
    const std::string literal(40000, 'q');
    EXPECT_EQ(cached(literal + "%z", literal + "---z"), (outcome{1, 0}));
    ASSERT_EQ(node_count(), 2);
    EXPECT_EQ(record()->segments->count, 40000);
    EXPECT_EQ(cached(literal + "%z", literal.substr(1) + "z").result, 0);
    EXPECT_EQ(run(std::string(40000, '_'), std::string(40000, 'x')).result, 1);
    EXPECT_EQ(run(std::string(40000, '_'), std::string(39999, 'x')).result, 0);
}

TEST_F(Like, ManyPercentsOnLongRunsFinish) {
    const std::string run_of_a(100000, 'a');
    EXPECT_EQ(run("%a%a%a%a%a%a%b", run_of_a).result, 0);
    EXPECT_EQ(run("%a%a%a%a%a%a%b", run_of_a + "b").result, 1);
    EXPECT_EQ(run("%_%_%_%_%_%_%b", run_of_a).result, 0);
    EXPECT_EQ(run("%a%a%a%a%a%aa", run_of_a + "ab").result, 0);
}

// Random patterns and subjects over a small alphabet, against the
// reference matcher: every answer and every status must agree.
TEST_F(Like, AgreesWithReferenceOnRandomCases) {
    std::mt19937 random(20261220);
    const std::string pattern_alphabet[] = {"a", "b", " ", "%", "_", "#", "\xC3\xA9"};
    const std::string subject_alphabet[] = {"a", "b", " ", "#", "%", "\xC3\xA9"};
    const char *escapes[] = {nullptr, "#", "%", "_", "a"};
    auto pick = [&](const auto &alphabet, size_t length) {
        std::string text;
        for (size_t i = 0; i < length; i++) text += alphabet[random() % std::size(alphabet)];
        return text;
    };
    const auto units = recorder::to_units;
    int mismatches = 0;
    for (int trial = 0; trial < 3000 && mismatches < 10; trial++) {
        const std::string pattern = pick(pattern_alphabet, random() % 9);
        const char *escape = escapes[random() % std::size(escapes)];
        std::u16string escape_units;
        if (escape) escape_units = units(escape);
        void *trial_slot = nullptr;
        for (int s = 0; s < 6; s++) {
            const std::string subject = pick(subject_alphabet, random() % 12);
            const like_oracle::answer want =
                like_oracle::like(units(pattern), units(subject), escape ? &escape_units : nullptr);
            const outcome got = run(pattern, subject, escape, LIKE_MODE_PREPARE + (s > 0 ? -3 : 0),
                                    &trial_slot);
            // The first call on a slot only prepares; later ones match the kept pattern.
            const outcome expected = s == 0 ? outcome{want.status ? 0 : 1, want.status}
                                            : outcome{want.status ? 0 : want.result, 0};
            const outcome plain = run(pattern, subject, escape);
            if (!(got == expected) || plain.result != want.result) {
                mismatches++;
                ADD_FAILURE() << "pattern '" << pattern << "' escape " << (escape ? escape : "none")
                              << " subject '" << subject << "': cached " << got << ", plain "
                              << plain << ", reference " << want.result;
            }
        }
        run("", "", nullptr, LIKE_MODE_RELEASE, &trial_slot);
    }
    EXPECT_EQ(pool.live_blocks(), 0);
}

// Random sequences of calls on one slot, ended by a release, leave the
// pool exactly as they found it.
TEST_F(Like, RandomCallSequencesBalanceThePool) {
    std::mt19937 random(7);
    const char *patterns[] = {"", "%", "a%b", "_x_", "a#%", "ab#", "%a%a", "abc"};
    const char *escapes[] = {nullptr, "#", "##", "_"};
    for (int sequence = 0; sequence < 300; sequence++) {
        for (int call = 0; call < 12; call++) {
            const char *escape = escapes[random() % std::size(escapes)];
            const int32_t mode = static_cast<int32_t>(random() % 7) - 1;
            run(patterns[random() % std::size(patterns)], std::string(random() % 300, 'a'), escape,
                mode, &slot);
        }
        release_slot();
        ASSERT_EQ(pool.live_blocks(), 0) << "sequence " << sequence;
    }
    EXPECT_EQ(pool.allocations(), pool.releases());
}

}  // namespace
