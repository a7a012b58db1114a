// A command's options, read with getopt_long: in any order among the
// operands, "--" ending them; an unknown option or a missing value is
// refused here. Also the filter command's options themselves.
#pragma once

#include "cli/csv.h"
#include "cli/status.h"

#include <getopt.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace cli {

struct option_set {
    const char *command;                // for messages: "filter"
    const char *short_options;          // as getopt takes them, without a leading ':'
    const option *long_options;         // ending with a zero row
};

// Calls take(c) with each option's value in optarg; a failure of take
// stops the scan, and so does *done turning true (--help). The operands
// land in *operands.
status scan_options(const option_set &set, const std::vector<std::string> &args,
                    const std::function<status(int)> &take, std::vector<std::string> *operands,
                    const bool *done = nullptr);

// More threads than this only add blocks in flight (memory), not speed.
constexpr long max_jobs = 64;
// --limit not given: every row.
constexpr long long no_limit = LLONG_MAX;

struct filter_options {
    std::string where, columns, output;
    std::vector<std::string> files;     // read in order; none: standard input (or the sample)
    std::string encoding;               // --encoding: the input's, through iconv; empty: found from the file
    bool help = false;                  // --help among the options: print the help, nothing else
    std::string excluded;               // --exclude: the columns left out
    bool have_columns = false, have_excluded = false, header = true, allow_ragged = false, count_only = false;
    bool invert = false;                // --invert: the rows for which the condition is not true
    bool json = false;                  // --json: JSON Lines out
    bool unite = false;                 // --union: files whose headers differ are united
    dialect format;
    long jobs = 0;                      // 0: one per core (at most 64)
    long long limit = no_limit;         // --limit: the rows written (counted, with --count) at most
};

// The filter command's arguments (those after its name).
status read_filter_options(const std::vector<std::string> &args, filter_options *o);

}  // namespace cli
