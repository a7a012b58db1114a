#include "cli/decode/stage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace cli {

bool decode_stage::peek(size_t want) {
    while (ahead_.size() - ahead_at_ < want && !ended_) {
        if (ahead_at_ > 0) {
            ahead_.erase(0, ahead_at_);
            ahead_at_ = 0;
        }
        const size_t have = ahead_.size(), chunk = std::max<size_t>(want - have, 4096);
        ahead_.resize(have + chunk);
        const long long n = produce(ahead_.data() + have, chunk);
        ahead_.resize(have + static_cast<size_t>(n > 0 ? n : 0));
        if (n < 0) return false;
        if (n == 0) ended_ = true;
    }
    return true;
}

long long decode_stage::read(char *to, size_t size) {
    if (ahead_at_ < ahead_.size()) {
        const size_t n = std::min(size, ahead_.size() - ahead_at_);
        std::memcpy(to, ahead_.data() + ahead_at_, n);
        ahead_at_ += n;
        if (ahead_at_ == ahead_.size()) {
            ahead_.clear();
            ahead_at_ = 0;
        }
        return static_cast<long long>(n);
    }
    return ended_ ? 0 : produce(to, size);
}

bool buffered_stage::fill(const char **at, size_t *left) {
    if (*left) std::memmove(in_.data(), *at, *left);
    const long long n = from_->read(in_.data() + *left, in_.size() - *left);
    if (n < 0) return false;
    eof_ = n == 0;
    *at = in_.data();
    *left += static_cast<size_t>(n);
    consumed_ += n;
    return true;
}

long long text_stage::produce(char *to, size_t size) {
    while (out_at_ == out_.size()) {
        out_.clear();
        out_at_ = 0;
        if (eof_) return finish() ? 0 : -1;
        if (!fill(&at_, &left_)) return -1;
        if (!convert()) return -1;
    }
    const size_t n = std::min(size, out_.size() - out_at_);
    std::memcpy(to, out_.data() + out_at_, n);
    out_at_ += n;
    return static_cast<long long>(n);
}

std::string hex_byte(unsigned char c) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", c);
    return text;
}

}  // namespace cli
