// How every step of the tool fails: one status, holding what to tell the
// user and the exit status the run ends with. A step returns one (an ok
// one when it went well) and the command that ran it reports it.
#pragma once

#include <string>
#include <utility>

namespace cli {

enum exit_code : int {
    exit_done = 0,
    exit_failed = 1,                    // input or output failed
    exit_bad_input = 2,                 // bad arguments, expression or CSV
};

class status {
public:
    status() = default;
    static status failed(std::string message) { return {exit_failed, std::move(message)}; }
    static status bad_input(std::string message) { return {exit_bad_input, std::move(message)}; }

    bool ok() const { return code_ == exit_done; }
    exit_code code() const { return code_; }
    const std::string &message() const { return message_; }
    // The same failure, its message led by where it happened.
    status at(const std::string &where) const { return {code_, where + message_}; }

private:
    status(exit_code code, std::string message) : code_(code), message_(std::move(message)) {}
    exit_code code_ = exit_done;
    std::string message_;
};

// Writes a failure as one "ruraziz-host: ..." message on standard error;
// returns its exit status (exit_done for an ok status, which says nothing).
int report(const status &s);

}  // namespace cli
