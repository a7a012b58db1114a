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

constexpr uint32_t examined_limit = 204;    // bytes of a text that take part

// What an empty or all-blank text examines: one zero byte, whose digits
// start past its end, as a text's do, without a test for that.
constexpr char no_text[1] = {0};

// A text's bytes that take part, from the one after its first non-blank
// byte: that byte is rest[-1], and the text is empty or all blanks when
// rest is past end.
struct examined {
    const char *rest;
    const char *end;
};

[[gnu::cold, gnu::noinline]] examined after_blanks(const char *text, const char *end) {
    text = soundex::first_non_blank(text, end);
    if (text == end) return {no_text + 1, no_text};
    return {text + 1, end};
}

// Examines a text and stores its code's first character: the first
// non-blank byte as the host upper-cases it (one call), or 0 for a text
// that has none (no call). Only the rare paths, which alone can leave a
// text empty, test for that.
[[gnu::always_inline]] inline examined first_character(const char *text, int32_t length, char *first) {
    uint32_t bytes = static_cast<uint32_t>(length);
    // One test for the rare lengths: 0 or less (not read at all), or more
    // than examined_limit.
    if (bytes - 1 >= examined_limit) [[unlikely]] {
        if (length <= 0) {
            *first = 0;
            return {no_text + 1, no_text};
        }
        bytes = examined_limit;
    }
    examined e = {text + 1, text + bytes};
    if (*text == ' ') [[unlikely]] {   // leading blanks are rare
        e = after_blanks(text, e.end);
        if (e.rest > e.end) {
            *first = 0;
            return e;
        }
    }
    *first = e.rest[-1];
    host_upcase(first, 1);
    return e;
}

}  // namespace

// Both first characters are upper-cased (in that order) before anything
// is compared; when they differ no digit is read.
int32_t sounds_like(const char *first, int32_t first_length, const char *second,
                    int32_t second_length) {
    char a_first, b_first;
    const examined a = first_character(first, first_length, &a_first);
    const examined b = first_character(second, second_length, &b_first);
    if (a_first != b_first) return 0;
    // The same first character, so the same class before the first digit.
    const uint32_t previous = soundex::first_class(a_first);
    soundex::digits a_digits(previous, a.rest, a.end);
    soundex::digits b_digits(previous, b.rest, b.end);
    const uint32_t digit = a_digits.first();
    if (digit != b_digits.first()) return 0;    // most pairs that differ, differ here
    if (digit == 0) return 1;                   // both codes end at their first character
    return a_digits.word_after(digit) == b_digits.word_after(digit);
}
