// The SOUNDEX encoder of the sounds-like operator. A code's head is its
// first character as the host upper-cased it, then one class digit per run
// of same-class consonants, until there are four characters or the text
// ends. Sounds-like compares two codes' digits as one word each
// (digit_word); encode gives a whole head. Inline, so that sounds-like
// runs in one frame.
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

[[gnu::always_inline]] inline uint32_t class_of(char byte) {
    return static_cast<unsigned char>(byte_classes.any_case[static_cast<unsigned char>(byte)]);
}

// The class digits of a code after its first character, read from the
// text a digit or a run of them at a time. The digits that count (three)
// are gathered in one word, each shifted in below those before it: a
// digit is never 0, so two texts' words are equal exactly when their codes
// agree in those digits, codes of different lengths included.
struct digits {
    const char *byte;                   // the next byte to read
    const char *end;
    uint32_t previous;                  // class of the byte before, 0 for none

    // The text goes on with [byte, end) after a first character of class
    // previous.
    [[gnu::always_inline]] digits(uint32_t previous, const char *byte, const char *end)
        : byte(byte), end(end), previous(previous) {}

    // The first digit, 0 when the text ends before one.
    [[gnu::always_inline]] uint32_t first() {
        while (byte < end) {
            const uint32_t digit = class_of(*byte++);
            if (digit == previous) continue;    // the run goes on, or separators do
            previous = digit;
            if (digit != 0) return digit;
        }
        return 0;
    }

    // The word of the first digit (a nonzero one, as first gave it) and
    // the next two. Two bytes a turn, so that the class of the byte before
    // is the other variable rather than a copy.
    [[gnu::always_inline]] uint32_t word_after(uint32_t word) {
        const char *p = byte;
        uint32_t before = previous;
        for (;;) {
            if (p >= end) return word;
            const uint32_t digit = class_of(*p++);
            if (add(&word, digit, before) || p >= end) return word;
            before = class_of(*p++);
            if (add(&word, before, digit)) return word;
        }
    }

private:
    // Adds a byte's digit unless it goes on with the run before it (or
    // separates runs); true once the word holds three digits.
    [[gnu::always_inline]] static bool add(uint32_t *word, uint32_t digit, uint32_t before) {
        if (digit == before || digit == 0) return false;
        *word = *word << 8 | digit;
        return *word > 0xFFFF;
    }
};

// The class of a first character as the host upper-cased it.
[[gnu::always_inline]] inline uint32_t first_class(char first) {
    return static_cast<unsigned char>(byte_classes.upper_case[static_cast<unsigned char>(first)]);
}

// The head of a code whose first character the host upper-cased to
// first, the text going on with bytes [byte, end). Reads no byte beyond
// those the head needs and calls no host service.
[[gnu::always_inline]] inline head encode(char first, const char *byte, const char *end) {
    digits rest(first_class(first), byte, end);
    uint32_t word = rest.first();
    if (word) word = rest.word_after(word);
    if (word)
        while (word <= 0xFFFF) word <<= 8;  // the first digit in bits 16 to 23
    return static_cast<unsigned char>(first) | __builtin_bswap32(word);
}

}  // namespace soundex
