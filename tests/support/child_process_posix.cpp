// fork and exec: the standard streams are reopened on the files in the
// child, so nothing of the test process leaks into the tool's output; and
// the shell, run the same way.

#include "tests/support/child_process.h"

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

int run_child(const std::string &program, const std::vector<std::string> &args,
              const child_streams &streams) {
    std::fflush(nullptr);               // or the child writes our buffered output again
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        if (!std::freopen(streams.input.c_str(), "rb", stdin) ||
            !std::freopen(streams.output.c_str(), "wb", stdout) ||
            !std::freopen(streams.error.c_str(), "wb", stderr))
            _exit(127);
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shell_quote(const std::string &word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

captured_run run_shell(const std::string &command, const std::string &input) {
    return run_captured("/bin/sh", {"-c", command}, input);
}

started_child start_child(const std::string &program, const std::vector<std::string> &args) {
    int feed[2];
    if (pipe(feed) != 0) return {-1, -1};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        close(feed[1]);
        if (dup2(feed[0], 0) < 0 || !std::freopen("/dev/null", "wb", stdout) ||
            !std::freopen("/dev/null", "wb", stderr))
            _exit(127);
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    close(feed[0]);
    if (child < 0) {
        close(feed[1]);
        return {-1, -1};
    }
    return {child, feed[1]};
}

int wait_child(started_child *child) {
    if (child->input >= 0) close(child->input);
    child->input = -1;
    int status = 0;
    if (child->pid < 0 || waitpid(child->pid, &status, 0) != child->pid) return -1;
    return status;
}

}  // namespace testing_support
