/*
 * Draws a throttled status line on standard error while rows are processed. The constructor
 * decides once whether drawing is enabled and sets the first due time; a later call draws only
 * when that time has come, then moves it on. The closing totals are printed only if a line was
 * drawn before.
 */
#include "cli/progress.h"

#include "cli/os.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace cli {
namespace {

constexpr double quiet_seconds = 1.0;   // runs shorter than this show nothing
constexpr double every_seconds = 0.25;

// 1234567 as 1,234,567.
std::string grouped(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (size_t i = 0; i < digits.size(); i++) {
        // For 1234567, six digits remain at i = 1 and three at i = 4, so commas go there; testing
        // i keeps 123456 from starting with one.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

progress_line::progress_line(long long input_size, int output_fd)
    // Rows written to the terminal the line goes to would be garbled by it.
    : enabled_(os::is_terminal(2) && !os::same_terminal(output_fd, 2)), input_size_(input_size), start_(now()),
      next_(start_ + quiet_seconds) {}

std::string progress_line::counts(long long rows, long long kept, double t) const {
    const double seconds = t - start_;
    return grouped(rows) + " rows read, " + grouped(kept) + " kept, " +
           grouped(static_cast<long long>(seconds > 0 ? static_cast<double>(rows) / seconds : 0)) + " rows/s";
}

void progress_line::show(long long rows, long long kept, long long bytes) {
    const double t = now();
    if (t < next_) return;
    next_ = t + every_seconds;
    shown_ = true;
    const std::string line = counts(rows, kept, t);
    // Bytes are capped at the size, so the share stops at 100%; \033[K clears what a longer
    // earlier line left.
    if (input_size_ > 0)
        std::fprintf(stderr, "\r%s (%lld%%)\033[K", line.c_str(), (bytes < input_size_ ? bytes : input_size_) * 100 / input_size_);
    else
        std::fprintf(stderr, "\r%s\033[K", line.c_str());
}

void progress_line::finish(long long rows, long long kept) const {
    if (shown_) std::fprintf(stderr, "\r%s\033[K\n", counts(rows, kept, now()).c_str());
}

}  // namespace cli
