/*
 * Buffers output for a descriptor, flushes it before writing a large text directly so order holds,
 * and refuses writes after the first failure.
 */
#include "cli/output.h"

#include "cli/os.h"

#include <cerrno>

namespace cli {

bool output_sink::flush() {
    if (!write_out(buffer_.data(), buffer_.size())) return false;
    buffer_.clear();
    return true;
}

bool output_sink::add(std::string_view text) {
    if (error_) return false;
    if (buffer_.size() + text.size() < flush_at) {
        buffer_.append(text);
        return true;
    }
    return flush() && write_out(text.data(), text.size());
}

bool output_sink::write_out(const char *p, size_t left) {
    if (error_) return false;
    while (left > 0) {
        const long long n = os::write(fd_, p, left);
        if (n <= 0) {
            // A write of zero bytes counts as failure too, otherwise the loop would never end.
            error_ = n < 0 ? errno : EIO;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace cli
