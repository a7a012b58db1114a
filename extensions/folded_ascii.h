#ifndef RURAZIZ_EXTENSIONS_FOLDED_ASCII_H
#define RURAZIZ_EXTENSIONS_FOLDED_ASCII_H

#include <stdbool.h>
#include <string.h>

/*
 * Whether the ASCII character c, in a text folded by rzh_case_fold, stands
 * only for itself or its capital in the text before folding. The letters
 * below are also what some other character folds to, or folds into:
 * 'ß' to "ss", KELVIN SIGN to 'k', 'İ' to 'i' and a combining dot, the
 * ligatures to "ff", "fi" and "fl", and "ŉ ǰ ẖ ẗ ẘ ẙ ẚ" to a letter and a
 * mark. No other character folds to anything in ASCII (a test checks this
 * against the runtime's folding of every character).
 */
static inline bool folded_ascii_stands_alone(unsigned char c) {
    return c < 0x80 && !(c >= 'a' && c <= 'z' && strchr("afhijklnstwy", c));
}

#endif
