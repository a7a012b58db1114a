/*
 * Drains the buffer to a descriptor, resuming after short writes; the first error sticks and fails
 * every later flush.
 */
#include "tools/output.h"

#include "tools/os.h"

#include <cerrno>

namespace cli {

bool output_sink::flush() {
    if (error_) return false;
    const char *p = buffer_.data();
    size_t left = buffer_.size();
    while (left > 0) {
        const long long n = os::write(fd_, p, left);
        if (n <= 0) {
            // A zero return carries no errno, so EIO keeps error_ nonzero.
            error_ = n < 0 ? errno : EIO;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    buffer_.clear();
    return true;
}

}  // namespace cli
