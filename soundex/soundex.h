#pragma once

#include <stdint.h>

// Writes the SOUNDEX code of the first text_length bytes of text into code.
// *count holds the code's capacity on entry and its length on return.
void soundex_encode(int32_t text_length, int32_t *count, const char *text, char *code);
