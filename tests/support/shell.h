// The few tests that run a command line through the shell: quoting (a path
// may hold blanks or quotes of its own) and capturing the output.

#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

inline std::string shell_quote(const std::string &word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

struct shell_result {
    std::string out;
    int status;                         // exit status; -1 when it did not exit
};

// Runs command with /bin/sh and returns its standard output.
inline shell_result shell_run(const std::string &command) {
    std::fflush(nullptr);               // or the child writes our buffered output again
    shell_result result{"", -1};
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
