// The sounds-like operator through slot 7, and its table-driven encoder
// against the encoder as first written (tests/support/sounds_like_oracle.h).

#include "soundex/soundex.h"
#include "tests/module/module_fixture.h"
#include "tests/support/sounds_like_oracle.h"

#include <algorithm>
#include <random>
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

// ---- the table-driven encoder against the first one --------------------

// The first four code characters, zero-padded, by the first encoder: the
// whole code of up to 204 bytes, as sounds-like built it.
std::string reference_head(const std::string &text) {
    char code[404] = {};
    const int32_t length = static_cast<int32_t>(std::min<size_t>(text.size(), 204));
    int32_t count = length;
    sounds_like_oracle::soundex_encode(length, &count, text.data(), code);
    return std::string(code, 4);
}

// ... and by the table-driven one, its first character upper-cased as the
// recording host does.
std::string table_head(const std::string &text) {
    const char *end = text.data() + std::min<size_t>(text.size(), 204);
    const char *start = text.empty() ? end : soundex::first_non_blank(text.data(), end);
    if (start == end) return std::string(4, '\0');
    char first = *start;
    sounds_like_oracle::upcase_ascii(&first);
    const soundex::head head = soundex::encode(first, start + 1, end);
    std::string out;
    for (int i = 0; i < soundex::compared_length; i++) out += static_cast<char>(head >> (8 * i));
    return out;
}

// Every byte value as the first character, the one after it and a later
// one, each beside every other byte value and between letters of a class.
TEST(SoundexEncoder, AgreesWithTheFirstOnEveryByte) {
    int differences = 0;
    for (int b = 0; b < 256 && differences < 10; b++) {
        for (int c = 0; c < 256; c++) {
            const char x = static_cast<char>(b), y = static_cast<char>(c);
            for (const std::string &text : {std::string{x, y}, std::string{'B', x, y},
                                            std::string{x, 'b', y, 'p'}, std::string{' ', x, 'd', y}}) {
                if (table_head(text) == reference_head(text)) continue;
                if (++differences <= 10)
                    ADD_FAILURE() << "bytes " << b << ", " << c << " in a text of " << text.size();
            }
        }
    }
}

TEST(SoundexEncoder, AgreesWithTheFirstOnRandomTexts) {
    std::mt19937 random(7);
    const std::string common = "  aeiouyhwAEIOUYHW-'bcdfgjklmnpqrstvxzBCDFGJKLMNPQRSTVXZ";
    for (int trial = 0; trial < 20000; trial++) {
        const size_t length = trial % 10 == 0 ? random() % 260 : random() % 16;
        std::string text;
        for (size_t i = 0; i < length; i++)
            text += random() % 4 ? common[random() % common.size()] : static_cast<char>(random());
        ASSERT_EQ(table_head(text), reference_head(text)) << "text of " << text.size() << " bytes";
    }
}

// Slot 7 against the first sounds-like on pairs that often sound alike:
// the second text is the first with a few bytes changed.
TEST_F(SoundsLike, AgreesWithTheFirstOnNearbyPairs) {
    std::mt19937 random(11);
    const std::string letters = " aeiouyhwbcdfgjklmnpqrstvxzBDLMRS\t";
    int alike = 0;
    for (int trial = 0; trial < 20000; trial++) {
        std::string a;
        const size_t length = trial % 50 == 0 ? 190 + random() % 30 : random() % 14;
        for (size_t i = 0; i < length; i++) a += letters[random() % letters.size()];
        std::string b = a;
        for (int k = random() % 3; k > 0 && !b.empty(); k--)
            b[random() % b.size()] = random() % 2 ? letters[random() % letters.size()]
                                                  : static_cast<char>(random());
        const int32_t want = sounds_like_oracle::sounds_like(a.data(), static_cast<int32_t>(a.size()),
                                                    b.data(), static_cast<int32_t>(b.size()));
        ASSERT_EQ(ask(a, b), want) << "'" << a << "' / '" << b << "'";
        alike += want;
    }
    EXPECT_GT(alike, 5000);             // both answers well represented
    EXPECT_LT(alike, 15000);
}

}  // namespace
