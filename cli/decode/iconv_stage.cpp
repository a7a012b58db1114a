// Text in an encoding named by --encoding, turned into UTF-8 by the
// system's iconv. Refused: a name iconv does not know (before any byte is
// read), and, as bad data at its byte of the text, a byte that is no
// character of the encoding or a file that ends inside a character. A
// build without iconv refuses --encoding.

#include "cli/decode/decoders.h"

#ifdef RURAZIZ_HAVE_ICONV

#include <cerrno>
#include <iconv.h>

namespace cli {
namespace {

class iconv_stage : public text_stage {
public:
    iconv_stage(decode_stage *from, iconv_t cd, std::string name) : text_stage(from), cd_(cd), name_(std::move(name)) {}
    ~iconv_stage() override { iconv_close(cd_); }

protected:
    bool convert() override {
        while (left_) {
            const size_t had = out_.size(), room = left_ * 4 + 16;
            out_.resize(had + room);
            char *in = const_cast<char *>(at_), *out = out_.data() + had;
            size_t in_left = left_, out_left = room;
            const size_t r = iconv(cd_, &in, &in_left, &out, &out_left);
            const int error = errno;
            out_.resize(had + (room - out_left));
            at_ = in;
            left_ = in_left;
            if (r != static_cast<size_t>(-1)) return true;
            if (error == E2BIG) continue;
            if (error == EINVAL) return true;       // a character cut by the buffer's end
            return fail("not valid " + name_ + ": byte " + hex_byte(static_cast<unsigned char>(*at_)) + " at byte " +
                        std::to_string(offset()) + " of the text is no character of it");
        }
        return true;
    }
    bool finish() override {
        if (left_)
            return fail("not valid " + name_ + ": the file ends inside a character (byte " + std::to_string(offset()) + ")");
        return true;
    }

private:
    iconv_t cd_;
    std::string name_;
};

}  // namespace

std::unique_ptr<decode_stage> iconv_decoder(decode_stage *from, const std::string &encoding, status *refused) {
    const iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        *refused = status::bad_input("--encoding: unknown encoding '" + encoding +
                                     "' (iconv -l lists the names this system knows)");
        return nullptr;
    }
    return std::make_unique<iconv_stage>(from, cd, encoding);
}

std::string iconv_version() { return "--encoding (iconv)"; }

}  // namespace cli

#else

namespace cli {

std::unique_ptr<decode_stage> iconv_decoder(decode_stage *, const std::string &, status *refused) {
    *refused = status::bad_input("--encoding: this ruraziz-host was built without iconv; convert the file to UTF-8 first");
    return nullptr;
}

std::string iconv_version() { return "no --encoding (built without iconv)"; }

}  // namespace cli

#endif
