// The sounds-like oracle: the operator as it was first written, step for
// step from the rules: the letter index by ASCII ranges, the class from the
// 26-letter table, the whole code of up to 204 bytes built in an area of
// 404, then four characters compared. An implementation of its own, kept
// apart from the module's table-driven encoder so that the tests, the
// fuzzer and the benchmark's floor check that encoder against it; upcase
// stands in for host_upcase.
#pragma once

#include <stdint.h>

namespace sounds_like_oracle {

using upcase_fn = void (*)(char *byte);

inline void upcase_ascii(char *byte) {
    if (*byte >= 'a' && *byte <= 'z') *byte = static_cast<char>(*byte - 'a' + 'A');
}

inline int letter_index(unsigned char byte) {
    if (byte >= 'A' && byte <= 'Z') return byte - 'A';
    if (byte >= 'a' && byte <= 'z') return byte - 'a';
    return 0;
}

inline void soundex_encode(int32_t text_length, int32_t *count, const char *text, char *code,
                           upcase_fn upcase = upcase_ascii) {
    static const char table[27] = "01230120022455012623010202";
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
    upcase(&first);
    code[0] = first;
    *count = 1;
    if (capacity == 1) return;
    const unsigned char upper = static_cast<unsigned char>(first);
    char previous = table[upper >= 'A' && upper <= 'Z' ? upper - 'A' : 0];
    if (previous == '0') previous = 'c';
    const char *rest = text + skipped + 1;
    for (int32_t i = 0; i < remaining - 1; i++) {
        const char digit = table[letter_index(static_cast<unsigned char>(rest[i]))];
        if (digit == '0') {
            previous = 'c';
        } else if (digit != previous) {
            code[(*count)++] = digit;
            previous = digit;
            if (*count == capacity) return;
        }
    }
}

inline int32_t sounds_like(const char *first, int32_t first_length, const char *second,
                           int32_t second_length) {
    if (first_length > 204) first_length = 204;
    if (second_length > 204) second_length = 204;
    char first_code[404];
    char second_code[404];
    for (int i = 0; i < 4; i++) first_code[i] = second_code[i] = 0;
    int32_t count = first_length;
    soundex_encode(first_length, &count, first, first_code);
    count = second_length;
    soundex_encode(second_length, &count, second, second_code);
    for (int i = 0; i < 4; i++)
        if (first_code[i] != second_code[i]) return 0;
    return 1;
}

}  // namespace sounds_like_oracle
