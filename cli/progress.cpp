#include "cli/progress.h"

#include "cli/os.h"

#include <chrono>
#include <cstdio>

namespace cli {
namespace {

constexpr double quiet_seconds = 1.0;   // runs shorter than this show nothing
constexpr double every_seconds = 0.25;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

progress_line::progress_line(long long input_size)
    // Rows written to the terminal the line goes to would be garbled by it.
    : enabled_(os::is_terminal(2) && !os::same_terminal(1, 2)), input_size_(input_size), start_(now()),
      next_(start_ + quiet_seconds) {}

void progress_line::show(long long rows, long long kept, long long bytes) {
    const double t = now();
    if (t < next_) return;
    next_ = t + every_seconds;
    shown_ = true;
    if (input_size_ > 0)
        std::fprintf(stderr, "\r%lld rows read, %lld kept (%lld%%)\033[K", rows, kept,
                     (bytes < input_size_ ? bytes : input_size_) * 100 / input_size_);
    else
        std::fprintf(stderr, "\r%lld rows read, %lld kept\033[K", rows, kept);
}

void progress_line::finish(long long rows, long long kept) const {
    if (shown_) std::fprintf(stderr, "\r%lld rows read, %lld kept\033[K\n", rows, kept);
}

}  // namespace cli
