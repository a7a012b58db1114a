// The filter's files: its input (a named file, standard input, or the
// bundled sample when standard input is a terminal) and its output (a
// named file or standard output), opened with the checks that keep the
// input from being destroyed.
#pragma once

#include "cli/status.h"

#include <string>

namespace cli {

struct input_file {
    std::string name = "standard input";   // for messages
    int fd = 0;
    bool named = false;                 // a file named on the command line, not standard input
    long long size = 0;                 // bytes of a regular file, else 0
    ~input_file();
};

struct output_file {
    std::string name = "standard output";
    int fd = 1;
    // Closes a named file; a failure (the last writes lost) is reported.
    status close();
    ~output_file();
};

// file as given: empty or "-" for standard input.
status open_input(const std::string &file, input_file *in);
// file as given: empty or "-" for standard output. Refused when it is the
// input file, before anything is written to it.
status open_output(const std::string &file, const input_file &in, output_file *out);

}  // namespace cli
