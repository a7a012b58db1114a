// zstd: frames one after another, through libzstd. Refused, as bad data
// with the byte of the file where it happened: a corrupt frame and a file
// that ends inside one. A build without libzstd refuses zstd files,
// naming its package.

#include "cli/decode/decoders.h"

#ifdef RURAZIZ_HAVE_ZSTD

#include <zstd.h>

namespace cli {
namespace {

class zstd_stage : public buffered_stage {
public:
    explicit zstd_stage(decode_stage *from) : buffered_stage(from), z_(ZSTD_createDStream()) {}
    ~zstd_stage() override { ZSTD_freeDStream(z_); }

protected:
    long long produce(char *to, size_t size) override {
        if (!z_) return error("out of memory for the zstd decoder");
        for (;;) {
            if (in_.pos == in_.size && !eof_) {
                const char *at = nullptr;
                size_t left = 0;
                if (!fill(&at, &left)) return -1;
                in_ = {at, left, 0};
            }
            if (in_.pos == in_.size && eof_) {
                if (frame_open_)
                    return error("the zstd stream ends early, at byte " + std::to_string(consumed_) +
                                " of the file (a truncated file?)");
                return 0;
            }
            ZSTD_outBuffer out{to, size, 0};
            const size_t r = ZSTD_decompressStream(z_, &out, &in_);
            if (ZSTD_isError(r))
                return error(std::string("corrupt zstd data near byte ") +
                            std::to_string(consumed_ - static_cast<long long>(in_.size - in_.pos)) + " of the file (" +
                            ZSTD_getErrorName(r) + ")");
            frame_open_ = r != 0;
            if (out.pos) return static_cast<long long>(out.pos);
        }
    }

private:
    ZSTD_DStream *z_;
    ZSTD_inBuffer in_{nullptr, 0, 0};
    bool frame_open_ = false;
};

}  // namespace

std::unique_ptr<decode_stage> zstd_decoder(decode_stage *from, status *) { return std::make_unique<zstd_stage>(from); }

std::string zstd_version() { return std::string("zstd (libzstd ") + ZSTD_versionString() + ")"; }

}  // namespace cli

#else

namespace cli {

std::unique_ptr<decode_stage> zstd_decoder(decode_stage *, status *refused) {
    *refused = status::bad_input("a zstd-compressed file, and this ruraziz-host was built without libzstd (Debian: libzstd-dev); "
                                 "decompress it first: zstd -dc FILE | ruraziz-host filter ...");
    return nullptr;
}

std::string zstd_version() { return "no zstd (built without libzstd-dev)"; }

}  // namespace cli

#endif
