// UTF-8 as the expression parser needs it: whole characters for messages
// and carets, and which characters may make up a bare column name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/utf8.h"

namespace cli {

constexpr uint32_t replacement_character = rzh::utf8::replacement;

// The character starting at byte at; *length is its byte count (1 for an
// invalid byte, which decodes as the replacement character).
uint32_t decode_at(std::string_view text, size_t at, size_t *length);

// Characters (not bytes) in text[0, bytes).
size_t characters_before(std::string_view text, size_t bytes);

// Whether a and b are the same text, ASCII letters compared without case.
bool same_letters(std::string_view a, std::string_view b);

// Letters and digits of any script, and underscores; combining marks after
// the first character. The first character may not be a digit.
bool is_name_character(uint32_t c, bool first);

}  // namespace cli
