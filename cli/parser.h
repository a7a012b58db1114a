// Parsing a WHERE expression of the command-line host into its tree.
#pragma once

#include "cli/expression.h"
#include "cli/status.h"

#include <string>

namespace cli {

constexpr int max_nesting = 1000;

// Parses source into *out (its tree and text); a failure's message shows
// the place with a caret under it.
status parse(const std::string &source, expression *out);

}  // namespace cli
