// Buffered output to a file descriptor that remembers its first failure.
#pragma once

#include <string>
#include <string_view>

namespace cli {

class output_sink {
public:
    static constexpr size_t flush_at = size_t{1} << 18;

    explicit output_sink(int fd) : fd_(fd) { buffer_.reserve(flush_at + 4096); }
    std::string *buffer() { return &buffer_; }
    // Writes the buffer out once it is full enough; false once anything failed.
    bool maybe_flush() { return buffer_.size() < flush_at || flush(); }
    bool flush();
    // Adds text after what is buffered: copied when it is small, else
    // written straight from where it is; false once anything failed.
    bool add(std::string_view text);
    int error() const { return error_; }   // the errno of the failure, or 0

private:
    bool write_out(const char *p, size_t left);
    int fd_;
    std::string buffer_;
    int error_ = 0;
};

}  // namespace cli
