// Runs a program directly (no shell reads the arguments) with its three
// standard streams on files, and waits for it: the same on every platform.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct child_streams {
    std::string input, output, error;       // UTF-8 file names
};

// The program's exit status, or -1 when it could not be started or did
// not exit normally.
int run_child(const std::string &program, const std::vector<std::string> &args,
              const child_streams &streams);

}  // namespace testing_support

namespace testing_support {

struct captured_run {
    std::string out, err;
    int status;                         // as run_child gives it
};

// run_child with the input given as text and both outputs read back.
captured_run run_captured(const std::string &program, const std::vector<std::string> &args,
                          const std::string &input = "");

}  // namespace testing_support
