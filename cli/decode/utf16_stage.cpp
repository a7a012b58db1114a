// UTF-16, little or big endian, after the byte-order mark that told
// which (dropped), turned into UTF-8. Refused, as bad data: an unpaired
// surrogate (at its byte of the text) and a file that ends inside a
// character; nothing is replaced by U+FFFD.

#include "cli/decode/decoders.h"
#include "runtime/utf8.h"

#include <cstdint>

namespace cli {
namespace {

void append_utf8(std::string *out, uint32_t c) {
    char bytes[4];
    out->append(bytes, static_cast<size_t>(rzh::utf8::encode(c, bytes)));
}

// UTF-16 after its byte-order mark (which it drops).
class utf16_stage : public text_stage {
public:
    utf16_stage(decode_stage *from, bool big_endian) : text_stage(from), big_endian_(big_endian) {}

protected:
    bool convert() override {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(at_);
        size_t i = 0;
        for (; i + 2 <= left_; i += 2) {
            const uint32_t unit = big_endian_ ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
            if (!mark_seen_) {
                mark_seen_ = true;
                if (unit == 0xFEFF) continue;
            }
            if (high_) {
                if (unit < 0xDC00 || unit > 0xDFFF) return unpaired(i - 2);
                append_utf8(&out_, 0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00));
                high_ = 0;
            } else if (unit >= 0xD800 && unit <= 0xDBFF) {
                high_ = unit;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                return unpaired(i);
            } else {
                append_utf8(&out_, unit);
            }
        }
        at_ += i;
        left_ -= i;
        return true;
    }
    bool finish() override {
        if (left_ || high_)
            return fail("not valid UTF-16: the file ends inside a character (byte " + std::to_string(offset()) + ")");
        return true;
    }

private:
    bool unpaired(size_t i) {
        return fail("not valid UTF-16: an unpaired surrogate at byte " +
                    std::to_string(offset() + static_cast<long long>(i)) + " of the text");
    }
    bool big_endian_;
    bool mark_seen_ = false;
    uint32_t high_ = 0;                 // a high surrogate waiting for its low one
};

}  // namespace

std::unique_ptr<decode_stage> utf16_decoder(decode_stage *from, bool big_endian) {
    return std::make_unique<utf16_stage>(from, big_endian);
}

}  // namespace cli
