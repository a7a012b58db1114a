// ruraziz-host filter with ILIKE, lower(), upper() and unaccent(): the
// full Unicode mappings on either side of every comparison, NULL kept
// unknown through them, the same rows on many threads, and the mistakes
// a user makes answered with a hint.

#include "tests/tool/tool_fixture.h"

#include <algorithm>

namespace {

class Matching : public Tool {
protected:
    void SetUp() override {
        Tool::SetUp();
        unicode = run({"--version"}).out.find("(ICU ") != std::string::npos;
    }
    // The ids of the rows kept, joined by commas.
    std::string kept(const std::string &where, const std::string &csv, const std::vector<std::string> &more = {}) {
        std::vector<std::string> args{"filter", "--columns", "id", "--where", where};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(csv);
        const run_result r = run(args);
        if (r.status != 0) return "status " + std::to_string(r.status) + ": " + r.err;
        std::string ids;
        for (size_t at = r.out.find('\n') + 1; at < r.out.size();) {
            const size_t end = r.out.find('\n', at);
            if (!ids.empty()) ids += ',';
            ids.append(r.out, at, end - at);
            at = end + 1;
        }
        return ids;
    }
    bool unicode = false;
};

const char people[] =
    "id,first,last,city,code\n"
    "1,Ana,Nu\xC3\xB1" "ez,S\xC3\xA3o Paulo,A%1\n"
    "2,Bo,NUNEZ,sao paulo,a_2\n"
    "3,Cy,Smith,Stra\xC3\x9F" "e,100%\n"
    "4,Di,,STRASSE,\n"
    "5,\xC3\x89lodie,\xCE\xA3\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82,Z\xC3\xBCrich,x\n"
    "6,eLODIE,Nun\xCC\x83" "ez,ZURICH,Elodie\n";

TEST_F(Matching, FunctionsAndIlikeOnEitherSide) {
    const std::string csv = write("people.csv", people);
    if (!unicode) {
        const run_result r = run({"filter", "--where", "last ilike 'n%'", csv});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("ILIKE at column 1 of the expression is not available"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("libicu-dev"), std::string::npos) << r.err;
        GTEST_SKIP() << "built without ICU";
    }
    static const struct {
        const char *where, *ids;
    } cases[] = {
        {"last ilike 'nu%'", "1,2,6"},
        {"last not ilike 'nu%'", "3,5"},                        // row 4's NULL is unknown: kept by neither
        {"city ilike 'strasse'", "3,4"},                         // full folding: 'ß' is 'ss'
        {"city ilike 'STRA\xC3\x9F" "E'", "3,4"},
        {"last ilike '\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x83'", "5"},   // final sigma folds as sigma
        {"code ilike '100#%' escape '#'", "3"},
        {"first ilike code", "6"},                               // a pattern from a field, folded per row
        {"upper(city) = 'STRASSE'", "3,4"},
        {"'STRASSE' = upper(city)", "3,4"},
        {"lower(first) = lower('ELODIE')", "6"},
        {"unaccent(lower(first)) = 'elodie'", "5,6"},
        {"lower(unaccent(first)) = 'elodie'", "5,6"},
        {"unaccent(last) = 'Nunez'", "1,6"},                     // composed and decomposed alike
        {"unaccent(last) =* 'Nunez'", "1,2,6"},
        {"last =* 'Nunez'", "2,6"},                              // without: a composed ñ is no consonant
        {"unaccent(city) ilike 'sao%'", "1,2"},
        {"unaccent(city) in ('Zurich', 'Sao Paulo')", "1,5"},
        {"lower(city) between 'sao' and 'sap'", "2"},            // 'ã' sorts after 'p', byte by byte
        {"unaccent(lower(city)) between 'sao' and 'sap'", "1,2"},
        {"unaccent(last) like 'N_nez'", "1,6"},
        {"lower(last) is null", "4"},
        {"lower(last) is not null and upper(first) like 'A%'", "1"},
        {"not (lower(last) = 'smith')", "1,2,5,6"},
        {"lower(code) = lower(first)", "6"},
    };
    for (const auto &c : cases) EXPECT_EQ(kept(c.where, csv), c.ids) << c.where;
}

TEST_F(Matching, TheSameRowsOnManyThreads) {
    if (!unicode) GTEST_SKIP() << "built without ICU";
    std::string csv = "id,name,city\n";
    static const char *const names[] = {("Nu\xC3\xB1" "ez"), ("NU\xC3\x91" "EZ"), "Smith", ("Stra\xC3\x9F" "e"), "\xC3\x89lodie"};
    for (int i = 0; i < 60000; i++) csv += std::to_string(i) + "," + names[i % 5] + "," + names[(i / 5) % 5] + "\n";
    const std::string file = write("many.csv", csv);
    const std::string where = "unaccent(name) ilike 'nu%' or upper(city) = 'STRASSE'";
    const run_result one = run({"filter", "--jobs", "1", "--where", where, file});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 1 + 24000 + 12000 - 4800);
    for (const char *jobs : {"2", "7"}) EXPECT_TRUE(run({"filter", "--jobs", jobs, "--where", where, file}).out == one.out) << jobs;
}

TEST_F(Matching, MistakesGetAHint) {
    const std::string csv = write("people.csv", people);
    static const struct {
        const char *where, *says;
        bool bound;                     // found by the binder, which a build without ICU stops sooner
    } cases[] = {
        {"lowr(last) = 'x'", "unknown function 'lowr'; the functions are lower(), upper(), unaccent()", false},
        {"lcase(last) = 'x'", "unknown function 'lcase' (write lower())", false},
        {"casefold(last) = 'x'", "(write ILIKE, which compares case-folded texts)", false},
        {"lower(last, city) = 'x'", "lower() takes one value, not more", false},
        {"upper() = 'x'", "upper() takes one value", false},
        {"lower(last = 'x'", "expected ')' after the value of lower()", false},
        {"last not ilike", "expected a value at the end", false},
        {"lower('A') = 'a'", "compares constants only", true},
        {"lower(last) = ''", "holds for no row: an empty field is NULL", true},
        {"unaccent(nme) = 'x'", "unknown column 'nme'", true},
        {"last ilike 'x%' escape ''", "exactly one character", true},
        {"last = 'x' or last ilike city escape '##'", "exactly one character", true},
    };
    for (const auto &c : cases) {
        if (c.bound && !unicode) continue;
        const run_result r = run({"filter", "--where", c.where, csv});
        EXPECT_EQ(r.status, 2) << c.where;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.where << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.where;    // found before the header is written
    }
}

TEST_F(Matching, DumpNamesTheFunctions) {
    const run_result r = run({"dump", "unaccent(x) = 'a' or y not ilike 'b%'"});
    EXPECT_EQ(r.out,
              "   4                                /-VAR----(x)\n"
              "   3                      /-UNACCNT|\n"
              "   2            /-EQ-----|\n"
              "   5           |          \\-STR----('a')\n"
              "   1  --OR-----|\n"
              "   7           |          /-VAR----(y)\n"
              "   6            \\-NOTILK-|\n"
              "   8                      \\-STR----('b%')\n");
}

}  // namespace
