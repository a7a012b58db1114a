// The SOUNDEX encoder of the sounds-like operator. A code's head is its
// first character as the host upper-cased it, then one class digit per run
// of same-class consonants, until there are four characters or the text
// ends. Sounds-like reads two codes' digits side by side (digits); encode
// gives a whole head. Inline, so that sounds-like runs in one frame.
//
// One table entry a byte: the class digit of each consonant of either
// case, and 0 for every byte that separates runs (vowels, H, W, Y and
// every byte that is not an ASCII letter). The class of the byte before
// is then simply the previous entry: a separator leaves none, and a
// repeated class leaves the same one.
#pragma once

#include <stdint.h>

namespace soundex {

// Code characters that decide whether two texts sound alike.
inline constexpr int32_t compared_length = 4;

// The first compared_length characters of a code, zero-padded, packed
// into one word: character i in bits 8i to 8i+7.
using head = uint32_t;

//                                         ABCDEFGHIJKLMNOPQRSTUVWXYZ
inline constexpr char letter_classes[27] = "01230120022455012623010202";

struct class_tables {
    char any_case[256];                 // a byte after the first: '1' to '6', or 0
    char upper_case[256];               // the upper-cased first byte: A to Z only
};

// letter_classes spread over every byte value, once for either case and
// once for the first character (which the host upper-cased).
inline constexpr class_tables byte_classes = [] {
    class_tables t{};
    for (int letter = 0; letter < 26; letter++) {
        const char digit = letter_classes[letter] == '0' ? 0 : letter_classes[letter];
        t.any_case['A' + letter] = t.any_case['a' + letter] = digit;
        t.upper_case['A' + letter] = digit;
    }
    return t;
}();

// The first of bytes [byte, end) that is not a blank (0x20), or end; the
// range must not be empty. Only the space byte counts: a tab is a first
// character like any other.
[[gnu::always_inline]] inline const char *first_non_blank(const char *byte, const char *end) {
    while (*byte == ' ')
        if (++byte == end) break;
    return byte;
}

// The class digits of a code after its first character, one at a time:
// each call reads the text on to the next digit, 0 once it has ended.
struct digits {
    const char *byte;
    const char *end;
    uint32_t previous;                  // class of the byte before, 0 for none

    // The text goes on with [byte, end) after a first character that the
    // host upper-cased to first.
    [[gnu::always_inline]] digits(char first, const char *byte, const char *end)
        : byte(byte), end(end),
          previous(static_cast<unsigned char>(
              byte_classes.upper_case[static_cast<unsigned char>(first)])) {}

    [[gnu::always_inline]] uint32_t next() {
        while (byte < end) {
            const uint32_t digit = static_cast<unsigned char>(
                byte_classes.any_case[static_cast<unsigned char>(*byte++)]);
            const bool written = digit != previous && digit != 0;
            previous = digit;
            if (written) return digit;
        }
        return 0;
    }
};

// The head of a code whose first character the host upper-cased to
// first, the text going on with bytes [byte, end). Reads no byte beyond
// those the head needs and calls no host service.
[[gnu::always_inline]] inline head encode(char first, const char *byte, const char *end) {
    head h = static_cast<unsigned char>(first);
    digits rest(first, byte, end);
    for (int32_t i = 1; i < compared_length; i++) h |= rest.next() << (8 * i);
    return h;
}

}  // namespace soundex
