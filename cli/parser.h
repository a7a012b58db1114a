// Parsing a WHERE expression of the command-line host into its tree.
#pragma once

#include "cli/expression.h"
#include "cli/status.h"

#include <functional>
#include <string>

namespace cli {

constexpr int max_nesting = 1000;

// A function as the parser reads it and messages name it.
struct function_row {
    const char *name;
    kind k;
    size_t fewest, most;                // values it takes
    const char *usage;
};

// The function called name (letter case aside), or null.
const function_row *find_function(const std::string &name);

// The functions, for a message: "lower(), upper(), ... and round()".
std::string function_list();

// The name a function of kind k is called by, or null.
const char *function_name(kind k);

// Parses source into *out (its tree and text); a failure's message shows
// the place with a caret under it, and, when hint is given, what it says
// of the failure's byte offset (a caller that knows the columns can say
// which one the words there name).
status parse(const std::string &source, expression *out, const std::function<std::string(size_t)> &hint = nullptr);

}  // namespace cli
