// The sounds-like operator: two texts sound alike when the first four
// characters of their SOUNDEX codes agree.
//
// The code here is not the padded four-character form: it is the first
// non-blank byte (upper-cased by the host) followed by one class digit per
// run of same-class consonants. Every byte that is not an ASCII letter
// counts as a vowel and so separates runs. Characters beyond the fourth
// never decide, so neither code is read further than that, and when the
// first characters differ no digit is read at all.

#include "soundex/soundex.h"

#include "shell/host_services.h"
#include "shell/module_entries.h"

namespace {

constexpr int32_t examined_limit = 204; // bytes of a text that take part

// A text's bytes that take part, from its first non-blank one.
struct examined {
    const char *start;                  // == end: an empty or all-blank text
    const char *end;
};

[[gnu::always_inline]] inline examined examined_of(const char *text, int32_t length) {
    if (length <= 0) return {text, text};   // not read at all
    if (length > examined_limit) length = examined_limit;
    const char *end = text + length;
    return {soundex::first_non_blank(text, end), end};
}

// The code's first character: the first non-blank byte as the host
// upper-cases it (one call), or 0 for a text that has none (no call).
[[gnu::always_inline]] inline char first_character(const examined &text) {
    if (text.start == text.end) return 0;
    char first = *text.start;
    host_upcase(&first, 1);
    return first;
}

// The digits after a text's first character (none for an empty text).
[[gnu::always_inline]] inline soundex::digits digits_of(const examined &text, char first) {
    const char *rest = text.start == text.end ? text.end : text.start + 1;
    return soundex::digits(first, rest, text.end);
}

}  // namespace

// The codes are compared as they are read, a digit of each at a time, so
// a pair whose codes part early reads no further.
int32_t sounds_like(const char *first, int32_t first_length, const char *second,
                    int32_t second_length) {
    const examined a = examined_of(first, first_length);
    const char a_first = first_character(a);
    const examined b = examined_of(second, second_length);
    const char b_first = first_character(b);
    if (a_first != b_first) return 0;
    soundex::digits a_digits = digits_of(a, a_first);
    soundex::digits b_digits = digits_of(b, b_first);
    for (int32_t i = 1; i < soundex::compared_length; i++) {
        const uint32_t digit = a_digits.next();
        if (digit != b_digits.next()) return 0;
        if (digit == 0) break;          // both codes ended
    }
    return 1;
}
