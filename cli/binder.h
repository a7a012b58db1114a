// Binding an expression to a header: each column to its position, each
// constant LIKE pattern to an evaluator's slot, and the checks that need
// the header, with hints for the likely mistake (a name that differs in
// spelling, a column written as a constant, x = '').
#pragma once

#include "cli/expression.h"
#include "cli/status.h"

#include <string>
#include <vector>

namespace cli {

// The position of the column name in header, the exact name (a name that
// differs only in letter case is another column); -1 when there is none.
int find_column(const std::vector<std::string> &header, const std::string &name);

// " (did you mean ...?)" naming the header's column that name would be
// but for letter case, blanks and punctuation; else empty.
std::string did_you_mean(const std::vector<std::string> &header, const std::string &name);

// The texts that could be one column name, written without its double
// quotes, at byte at of an expression that fails to parse there: runs of
// two words or more (runs of name characters, joined by blanks, - . or /)
// that hold the word at at (or the one before, when at is between
// words), longest first. `first name = 1` fails at name and gives
// "first name"; none when at is in no such run.
std::vector<std::string> joined_words(const std::string &source, size_t at);

// " (the column X goes in double quotes: "X")" for the header's column
// that one of words (joined_words') names, exactly or but for letter
// case, blanks and punctuation; else empty.
std::string quoting_hint(const std::vector<std::string> &header, const std::vector<std::string> &words);

// The header's names for a message, the first few of a wide one.
std::string column_list(const std::vector<std::string> &header);

// Binds e's columns to header positions and numbers its LIKE slots; a
// failure names an unknown column or a condition that compares constants
// only or holds for no row.
status bind_to_header(expression *e, const std::vector<std::string> &header);

}  // namespace cli
