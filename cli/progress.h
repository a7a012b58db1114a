// The progress line of a long filter run: on standard error when it is a
// terminal that standard output is not writing to, once the run has taken
// more than a second, at most a few times a second.
#pragma once

namespace cli {

class progress_line {
public:
    // input_size: bytes when known (a regular file), else 0.
    explicit progress_line(long long input_size);
    // The totals so far; shown when the time for it has come.
    void update(long long rows, long long kept, long long bytes) {
        if (enabled_) show(rows, kept, bytes);
    }
    // Ends the line with the totals, when it was shown.
    void finish(long long rows, long long kept) const;

private:
    void show(long long rows, long long kept, long long bytes);
    bool enabled_;
    bool shown_ = false;
    long long input_size_;
    double start_, next_;
};

}  // namespace cli
