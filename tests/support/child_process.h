// The one way the tests start another program: directly (no shell reads
// the arguments), its three standard streams on files, waited for, the
// same on every platform; captured, with the outputs read back; and, on
// POSIX only, through /bin/sh for the few tests that need what only a
// shell gives (a pipe between programs, a named pipe held open, a
// terminal from script(1), output appended to a file).
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct child_streams {
    std::string input, output, error;       // UTF-8 file names
};

// The program's exit status, or -1 when it could not be started or did
// not exit normally. A program named without a directory is looked for
// on the PATH (on POSIX; 127 when it is not there).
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

#ifndef _WIN32
// word in single quotes for /bin/sh, whatever it holds (blanks, quotes).
std::string shell_quote(const std::string &word);

// run_captured of /bin/sh -c command.
captured_run run_shell(const std::string &command, const std::string &input = "");

// A program started and not waited for, for a test that acts on it while
// it runs: its standard input is a pipe the test writes to (input), its
// outputs go nowhere.
struct started_child {
    int pid;
    int input;                          // the pipe's write end; -1 once closed
};
started_child start_child(const std::string &program, const std::vector<std::string> &args);

// Closes the child's input and waits for it: its wait status as waitpid
// gives it (for WIFSIGNALED and the like), or -1.
int wait_child(started_child *child);
#endif

}  // namespace testing_support
