// The filter's files: its input (a named file, standard input, or the
// bundled sample when standard input is a terminal) and its output (a
// named file or standard output), opened with the checks that keep the
// input from being destroyed. A named regular output file is written as
// a temporary file beside it, which replaces it only once the output is
// complete; until then (an error, a signal) the file is left as it was.
// Where the file system allows it, that file has no name until it is
// complete (then a temporary one, renamed over the output at once), so
// a run killed outright leaves nothing behind.
#pragma once

#include "cli/input_decode.h"
#include "cli/status.h"

#include <memory>
#include <string>

namespace cli {

struct input_file {
    std::string name = "standard input";   // for messages
    int fd = 0;
    bool named = false;                 // a file named on the command line, not standard input
    long long size = 0;                 // bytes of a regular file, else 0
    std::unique_ptr<decoded_input> text;   // what the reader reads: the file's bytes decoded
    ~input_file();
};

struct output_file {
    std::string name = "standard output";
    int fd = 1;
    std::string temporary;              // written instead of name, when not empty
    bool unnamed = false;               // fd is a file without a name, named temporary when complete
    std::string target;                 // what temporary replaces: name, or the file a link at name leads to
    // Closes a named file and, when complete, puts it in place; a failure
    // (the last writes lost) is reported. When not complete, the temporary
    // file is removed and the named one left as it was.
    status finish(bool complete);
    ~output_file();
};

// file as given: empty or "-" for standard input; encoding: --encoding's
// name, or empty. A file that is not text (or not in the encoding) is
// refused here, before any output is opened.
status open_input(const std::string &file, const std::string &encoding, input_file *in);
// file as given: empty or "-" for standard output. Refused when it (or
// standard output) is the input file, before anything is written to it.
status open_output(const std::string &file, const input_file &in, output_file *out);

}  // namespace cli
