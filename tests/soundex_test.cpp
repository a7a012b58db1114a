// The sounds-like operator through slot 7.

#include "tests/module_fixture.h"

#include <string>

namespace {

class SoundsLike : public ModuleTest {
protected:
    int32_t ask(const std::string &a, const std::string &b) {
        return mv().sounds_like(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                static_cast<int32_t>(b.size()));
    }
};

struct pair_case {
    const char *first;
    const char *second;
    int32_t expected;
};

const pair_case worked_examples[] = {
    {"Robert", "Rupert", 1},        {"Lee", "Li", 1},
    {"  Smith", "Smyth", 1},        {"smith", "SMITH", 1},
    {"Robertson", "Robert", 1},     {"Lee", "Lloyd", 0},
    {"Ashcraft", "Ascraft", 0},     {"Ashcraft", "Ashcroft", 1},
    {"Pfister", "Pfeister", 1},     {"Tymczak", "Tymczack", 1},
    {"Gauss", "Ghosh", 1},          {"Van Dyke", "Vandyke", 1},
    {"O'Brien", "OBrien", 1},       {"B-B", "BB", 0},
    {"Lee     ", "Lee", 1},         {"7Up", "7Ab", 1},
    {"", "", 1},                    {"   ", "", 1},
    {"Lee", "", 0},
};

TEST_F(SoundsLike, WorkedExamplesBothWays) {
    for (const pair_case &c : worked_examples) {
        EXPECT_EQ(ask(c.first, c.second), c.expected) << c.first << " / " << c.second;
        EXPECT_EQ(ask(c.second, c.first), c.expected) << c.second << " / " << c.first;
    }
}

const pair_case edge_cases[] = {
    {"\tLee", "Lee", 0},            // a tab is not skipped
    {"\tLee", "\tLoo", 1},          // ... and is the first code character
    {"L", "   L", 1},               // one-character codes
    {"L", "La", 1},
    {"Lee", "lEE", 1},
    {"Lcc", "Lc\xC3\xA9" "c", 0},     // bytes 0x80 and above separate like vowels: L2, L22
    {"Bob", "B\x80" "b", 1},        // 0x80 separates like a vowel: B1 both
    {"Bb", "B\xFF" "b", 0},         // B against B1
    {"Tymczak  ", "Tymczak", 1},
    {"\xC3\xA9" "cole", "\xC3\xA9" "kol", 1},   // a first byte above Z keeps no class
    {"[bb", "[b", 1},
};

TEST_F(SoundsLike, EdgeCases) {
    for (const pair_case &c : edge_cases)
        EXPECT_EQ(ask(c.first, c.second), c.expected) << c.first << " / " << c.second;
}

TEST_F(SoundsLike, NegativeLengthIsEmptyAndTextIsNotRead) {
    EXPECT_EQ(mv().sounds_like(nullptr, -1, "", 0), 1);
    EXPECT_EQ(mv().sounds_like(nullptr, -100, "   ", 3), 1);
    EXPECT_EQ(mv().sounds_like(nullptr, 0, "Lee", 3), 0);
    EXPECT_EQ(host().upcase_calls, 1);
}

TEST_F(SoundsLike, OnlyTheFirst204BytesTakePart) {
    const std::string late = std::string(204, ' ') + "Lee";
    EXPECT_EQ(ask(late, ""), 1);
    EXPECT_EQ(ask(std::string(203, ' ') + "Lee", "L"), 1);
    EXPECT_EQ(ask(std::string(203, ' ') + "Lee", ""), 0);
    EXPECT_EQ(ask("", std::string(204, ' ') + "Lee"), 1);
    // Byte 205 is cut off: L2 instead of L22.
    EXPECT_EQ(ask(std::string(201, ' ') + "Lxyz", "Lx"), 1);
    EXPECT_EQ(ask(std::string(200, ' ') + "Lxyz", "Lx"), 0);
}

TEST_F(SoundsLike, LongCodesCompareOnFourCharacters) {
    // Fifty distinct-class letters: a code far longer than four characters.
    std::string a = "R", b = "R";
    for (int i = 0; i < 50; i++) {
        a += (i % 2) ? "bd" : "lm";
        b += (i % 2) ? "pt" : "ln";
    }
    EXPECT_EQ(ask(a, b), 1);
    EXPECT_EQ(ask(a, "Rlb"), 0);
}

TEST_F(SoundsLike, UpcasesOnceForEachNonEmptyText) {
    ask("smith", "  smyth");
    EXPECT_EQ(host().upcase_calls, 2);
    host().reset();
    ask("", "   ");
    EXPECT_EQ(host().upcase_calls, 0);
    EXPECT_EQ(host().used_flags[0], 0);
    ask("a", "");
    EXPECT_EQ(host().used_flags[0], 1);
}

}  // namespace
