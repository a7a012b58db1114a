// The sounds-like operator: two texts sound alike when the first four
// characters of their SOUNDEX codes agree.
//
// The code here is not the padded four-character form: it is the first
// non-blank byte (upper-cased by the host) followed by one class digit per
// run of same-class consonants, for as long as the text lasts. Every byte
// that is not an ASCII letter counts as a vowel and so separates runs.

#include "soundex/soundex.h"

#include "shell/host_services.h"
#include "shell/module_entries.h"

namespace {

//                                        ABCDEFGHIJKLMNOPQRSTUVWXYZ
constexpr char soundex_table[27] = "01230120022455012623010202";

constexpr char no_class = 'c';          // equals no class digit
constexpr int32_t examined_limit = 204; // bytes of a text that take part
// Each code's area on the stack: room for the longest code (one character
// a byte examined) with the margin the design gives it.
constexpr int32_t code_area_size = 404;
static_assert(code_area_size >= examined_limit);
constexpr int32_t compared_length = 4;  // code characters that decide

int letter_index(unsigned char byte) {
    if (byte >= 'A' && byte <= 'Z') return byte - 'A';
    if (byte >= 'a' && byte <= 'z') return byte - 'a';
    return 0;                           // anything else classes as A, a vowel
}

}  // namespace

void soundex_encode(int32_t text_length, int32_t *count, const char *text, char *code) {
    const int32_t capacity = *count;
    if (capacity <= 0) return;

    int32_t skipped = 0;
    while (skipped < text_length && text[skipped] == ' ') skipped++;
    const int32_t remaining = text_length - skipped;
    if (remaining <= 0) {
        code[0] = 0;
        *count = 0;
        return;
    }

    char first = text[skipped];
    host_upcase(&first, 1);
    code[0] = first;
    *count = 1;
    if (capacity == 1) return;

    const unsigned char upper = static_cast<unsigned char>(first);
    char previous = soundex_table[upper >= 'A' && upper <= 'Z' ? upper - 'A' : 0];
    if (previous == '0') previous = no_class;

    const char *rest = text + skipped + 1;
    for (int32_t i = 0; i < remaining - 1; i++) {
        const char digit = soundex_table[letter_index(static_cast<unsigned char>(rest[i]))];
        if (digit == '0') {
            previous = no_class;
        } else if (digit != previous) {
            code[(*count)++] = digit;
            previous = digit;
            if (*count == capacity) return;
        }
    }
}

int32_t sounds_like(const char *first, int32_t first_length, const char *second,
                    int32_t second_length) {
    if (first_length > examined_limit) first_length = examined_limit;
    if (second_length > examined_limit) second_length = examined_limit;

    char first_code[code_area_size];
    char second_code[code_area_size];
    for (int32_t i = 0; i < compared_length; i++) first_code[i] = second_code[i] = 0;

    int32_t count = first_length;
    soundex_encode(first_length, &count, first, first_code);
    count = second_length;
    soundex_encode(second_length, &count, second, second_code);

    for (int32_t i = 0; i < compared_length; i++)
        if (first_code[i] != second_code[i]) return 0;
    return 1;
}
