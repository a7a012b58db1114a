// Parsing a WHERE expression of the command-line host into its tree.
#pragma once

#include "cli/expression.h"
#include "cli/status.h"

#include <functional>
#include <string>

namespace cli {

constexpr int max_nesting = 1000;

// Parses source into *out (its tree and text); a failure's message shows
// the place with a caret under it, and, when hint is given, what it says
// of the failure's byte offset (a caller that knows the columns can say
// which one the words there name).
status parse(const std::string &source, expression *out, const std::function<std::string(size_t)> &hint = nullptr);

}  // namespace cli
