// The filter command: CSV rows in, the rows a WHERE expression keeps out.
#pragma once

#include "cli/expression.h"

#include <ruraziz/host.h>

#include <string>
#include <vector>

namespace cli {

constexpr int exit_failure = 1;         // input or output failed
constexpr int exit_bad_input = 2;       // bad arguments, expression or CSV

extern const char filter_help[];

// args follow the command name; the exit status.
int run_filter(const rzh_module *module, const std::vector<std::string> &args);

// Parses source; on failure writes the message with a caret under the
// place and returns null.
std::unique_ptr<expr> parse_or_report(const std::string &source);

// One "ruraziz-host: ..." line on standard error; returns exit_bad_input.
int bad_input(const std::string &message);

}  // namespace cli
