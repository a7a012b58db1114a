// The check of the text's first decoded_input::checked_bytes, before the
// reader gets them. Refused, as bad data with its byte and line: a NUL
// byte (binary data, or UTF-16 without its byte-order mark, which the
// message names) and, in bytes read as they are, what is not UTF-8 (the
// message asks for --encoding, or says binary among control bytes). Past
// those bytes it takes anything.

#include "cli/decode/decoders.h"

#include "cli/input_decode.h"
#include "runtime/utf8.h"

#include <algorithm>
#include <cstring>

namespace cli {
namespace {

// The length of a valid UTF-8 sequence starting at p (with n bytes
// there), 0 when it is not one, -1 when the bytes end inside one.
int utf8_sequence(const unsigned char *p, size_t n) {
    return rzh::utf8::decode<rzh::utf8::invalid::report>(p, p + n).bytes;
}

// The last stage: the first checked_bytes of text hold no NUL byte and,
// unless a decoder wrote them, are UTF-8. Within those it reads through a
// buffer of its own and hands on only what it has checked, so a bad byte
// never reaches the reader (nor a character cut by a read until its rest
// has come); after them it only passes reads on.
class check_stage : public decode_stage {
public:
    check_stage(decode_stage *from, bool utf8, std::string form)
        : decode_stage(from), utf8_(utf8), form_(std::move(form)) {}

protected:
    long long produce(char *to, size_t size) override {
        while (checked_at_ == checked_.size()) {
            if (checked_bytes_ >= window && held_.empty()) return from_->read(to, size);
            if (!check_more()) return -1;
            if (checked_.empty() && ended_) return 0;
        }
        const size_t n = std::min(size, checked_.size() - checked_at_);
        std::memcpy(to, checked_.data() + checked_at_, n);
        checked_at_ += n;
        return static_cast<long long>(n);
    }

private:
    static constexpr long long window = static_cast<long long>(decoded_input::checked_bytes);

    // Reads the next bytes after those held back and checks them into checked_.
    bool check_more() {
        checked_.assign(held_);
        checked_at_ = 0;
        const size_t had = checked_.size();
        const size_t want = static_cast<size_t>(std::clamp<long long>(window - checked_bytes_, 1, 16384));
        checked_.resize(had + want);
        const long long n = from_->read(checked_.data() + had, want);
        if (n < 0) return false;
        checked_.resize(had + static_cast<size_t>(n));
        held_.clear();
        if (n == 0) {
            ended_ = true;
            if (had && utf8_) return fail(not_utf8(static_cast<unsigned char>(checked_[0]), checked_bytes_));
            return true;
        }
        const unsigned char *p = reinterpret_cast<const unsigned char *>(checked_.data());
        const size_t size = checked_.size();
        const size_t limit = static_cast<size_t>(std::clamp<long long>(window - checked_bytes_, 0, static_cast<long long>(size)));
        for (size_t i = 0; i < limit; i++) {
            const long long at = checked_bytes_ + static_cast<long long>(i);
            if (p[i] == 0) return fail(binary(p, size, at));
            if (p[i] == '\n') lines_++;
            if (p[i] < 0x80 || !utf8_) continue;
            const int length = utf8_sequence(p + i, size - i);
            if (length == 0) return fail(control_bytes(p, size) ? binary_bytes(p[i], at) : not_utf8(p[i], at));
            if (length < 0) {               // cut by the read: held back until its rest comes
                held_.assign(checked_, i, size - i);
                checked_.resize(i);
                break;
            }
            i += static_cast<size_t>(length) - 1;
        }
        checked_bytes_ += static_cast<long long>(checked_.size());
        return true;
    }

    std::string where(long long at) const {
        return "at byte " + std::to_string(at) + " (line " + std::to_string(lines_ + 1) + ")";
    }
    // Text in another encoding has next to no control bytes (tabs and line
    // breaks aside); binary data has plenty: more than one in a hundred
    // here.
    static bool control_bytes(const unsigned char *p, size_t n) {
        const size_t looked = std::min<size_t>(n, 4096);
        size_t count = 0;
        for (size_t k = 0; k < looked; k++)
            count += (p[k] < 0x20 && p[k] != '\t' && p[k] != '\n' && p[k] != '\r') || p[k] == 0x7F;
        return count >= 2 && count * 100 > looked;
    }
    std::string binary_bytes(unsigned char c, long long at) const {
        return (form_.empty() ? std::string("holds") : form_ + " holding") + " byte " + hex_byte(c) + " " + where(at) +
               ", no UTF-8, among control bytes: a binary file, not CSV text";
    }
    std::string not_utf8(unsigned char c, long long at) const {
        return "not UTF-8 text: byte " + hex_byte(c) + " " + where(at) +
               " is not part of a UTF-8 character; give the file's encoding, for example --encoding latin1 "
               "or --encoding cp1252";
    }
    // A NUL byte: binary data, or UTF-16 without its byte-order mark when
    // every other byte is NUL.
    std::string binary(const unsigned char *p, size_t n, long long at) const {
        size_t even = 0, odd = 0;
        const size_t looked = std::min<size_t>(n, 256) & ~size_t{1};
        for (size_t k = 0; k < looked; k += 2) {
            even += p[k] == 0;
            odd += p[k + 1] == 0;
        }
        const size_t pairs = looked / 2;
        std::string text = (form_.empty() ? std::string("holds") : form_ + " holding") + " a NUL byte " + where(at) +
                           ": a binary file, not CSV text";
        if (pairs >= 4 && (odd * 10 >= pairs * 9 || even * 10 >= pairs * 9))
            text += " (UTF-16 without a byte-order mark? then give --encoding " +
                    std::string(odd > even ? "UTF-16LE" : "UTF-16BE") + ")";
        return text;
    }

    bool utf8_;
    std::string form_;
    std::string checked_, held_;        // checked bytes to hand on; a cut character's first bytes
    size_t checked_at_ = 0;
    long long checked_bytes_ = 0;
    long lines_ = 0;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<decode_stage> text_check(decode_stage *from, bool utf8, std::string form) {
    return std::make_unique<check_stage>(from, utf8, std::move(form));
}

}  // namespace cli
