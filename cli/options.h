// A command's options, read with getopt_long: in any order among the
// operands, "--" ending them; an unknown option or a missing value is
// reported here.
#pragma once

#include <getopt.h>

#include <functional>
#include <string>
#include <vector>

namespace cli {

struct option_set {
    const char *command;                // for messages: "filter"
    const char *short_options;          // as getopt takes them, without a leading ':'
    const option *long_options;         // ending with a zero row
};

// Calls take(c) with each option's value in optarg; take returns -1 to go
// on, else an exit status to stop with. Returns -1 with the operands in
// *operands, or the exit status.
int scan_options(const option_set &set, const std::vector<std::string> &args, const std::function<int(int)> &take,
                 std::vector<std::string> *operands);

}  // namespace cli
