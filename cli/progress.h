// The progress line of a long filter run: on standard error when it is a
// terminal that the output is not writing to (standard output elsewhere,
// or --output FILE), once the run has taken more than a second, at most a
// few times a second; rows read and kept with thousands separators, the
// rate, and for a file how much of it.
#pragma once

#include <string>

namespace cli {

class progress_line {
public:
    // input_size: bytes when known (a regular file), else 0; output_fd:
    // where the rows go.
    progress_line(long long input_size, int output_fd);
    // The totals so far; shown when the time for it has come.
    void update(long long rows, long long kept, long long bytes) {
        if (enabled_) show(rows, kept, bytes);
    }
    // Ends the line with the totals, when it was shown.
    void finish(long long rows, long long kept) const;

private:
    void show(long long rows, long long kept, long long bytes);
    std::string counts(long long rows, long long kept, double t) const;
    bool enabled_;
    bool shown_ = false;
    long long input_size_;
    double start_, next_;
};

}  // namespace cli
