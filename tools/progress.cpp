/*
 * Keeps one status line on stderr, redrawn in place by show() and ended by finish(), with nothing
 * drawn during the first second.
 */
#include "tools/progress.h"

#include <cstdio>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace cli {
namespace {

constexpr double quiet_seconds = 1.0;   // runs shorter than this show nothing
constexpr double every_seconds = 0.25;

// Monotonic, so wall-clock changes cannot disturb the intervals; coarse ticks suffice for quarter
// seconds.
double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Rows written to the terminal the line would go to would be garbled by it.
bool output_shares_terminal() {
    struct stat out{}, err{};
    if (!isatty(1) || fstat(1, &out) != 0 || fstat(2, &err) != 0) return false;
    return out.st_rdev == err.st_rdev;
}

}  // namespace

progress_line::progress_line(long long input_size)
    : enabled_(isatty(2) && !output_shares_terminal()), input_size_(input_size), start_(now()),
      next_(start_ + quiet_seconds) {}

void progress_line::show(long long rows, long long kept, long long bytes) {
    const double t = now();
    if (t < next_) return;
    next_ = t + every_seconds;
    shown_ = true;
    // A size of zero or less skips the percentage and its division; bytes are capped, so 250 of
    // 200 gives 100%.
    if (input_size_ > 0)
        std::fprintf(stderr, "\r%lld rows read, %lld kept (%lld%%)\033[K", rows, kept,
                     (bytes < input_size_ ? bytes : input_size_) * 100 / input_size_);
    else
        std::fprintf(stderr, "\r%lld rows read, %lld kept\033[K", rows, kept);
}

void progress_line::finish(long long rows, long long kept) const {
    // Reprints the totals because show() may have skipped the last rows; the newline releases the
    // line.
    if (shown_) std::fprintf(stderr, "\r%lld rows read, %lld kept\033[K\n", rows, kept);
}

}  // namespace cli
