// gzip: members one after another (as concatenated .gz files and parallel
// compressors write them). Refused, as bad data with the byte of the file
// where it happened: a corrupt member (a CRC or length that does not
// match included), a file that ends inside one, and bytes after a member
// that start no other. A build with neither ISA-L nor zlib refuses gzip
// files, naming zlib's package.

#include "cli/decode/decoders.h"

#if defined(RURAZIZ_HAVE_ISAL) || defined(RURAZIZ_HAVE_ZLIB)

#include <algorithm>
#include <cstdint>

#ifdef RURAZIZ_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#include <isa-l.h>
#else
#include <zlib.h>
#endif

namespace cli {
namespace {

// One gzip member's inflating, by ISA-L where the build has it (it
// inflates text about 2.5 times as fast as zlib, and a run with several
// jobs waits on this one thread), else by zlib. Each checks the member's
// CRC and length.
#ifdef RURAZIZ_HAVE_ISAL
class inflater {
public:
    bool ready() const { return state_ != nullptr; }
    void start_member() {
        isal_inflate_reset(state_.get());
        state_->crc_flag = ISAL_GZIP;
    }
    void give(const char *at, size_t size) {
        state_->next_in = reinterpret_cast<uint8_t *>(const_cast<char *>(at));
        state_->avail_in = static_cast<uint32_t>(size);
    }
    size_t left() const { return state_->avail_in; }
    const char *next() const { return reinterpret_cast<const char *>(state_->next_in); }
    // Inflates into [to, to + size): the bytes made, or -1 with *why set;
    // *member_end once the member's trailer is read and checked.
    long long step(char *to, size_t size, bool *member_end, std::string *why) {
        state_->next_out = reinterpret_cast<uint8_t *>(to);
        state_->avail_out = static_cast<uint32_t>(std::min<size_t>(size, size_t{1} << 30));
        const uint32_t before = state_->avail_out;
        const int r = isal_inflate(state_.get());
        if (r < 0) {
            *why = r == ISAL_INVALID_BLOCK      ? "invalid block"
                   : r == ISAL_INVALID_SYMBOL   ? "invalid code"
                   : r == ISAL_INVALID_LOOKBACK ? "invalid distance too far back"
                   : r == ISAL_INVALID_WRAPPER  ? "incorrect header"
                   : r == ISAL_UNSUPPORTED_METHOD ? "unknown compression method"
                   : r == ISAL_INCORRECT_CHECKSUM ? "incorrect data check"
                                                  : "error " + std::to_string(r);
            return -1;
        }
        *member_end = state_->block_state == ISAL_BLOCK_FINISH;
        return before - state_->avail_out;
    }

private:
    // Its tables make it too large for the stack of a thread.
    std::unique_ptr<inflate_state> state_ = [] {
        auto s = std::make_unique<inflate_state>();
        isal_inflate_init(s.get());
        s->crc_flag = ISAL_GZIP;
        return s;
    }();
};
#else
class inflater {
public:
    inflater() { ready_ = inflateInit2(&z_, 15 + 16) == Z_OK; }
    ~inflater() {
        if (ready_) inflateEnd(&z_);
    }
    inflater(const inflater &) = delete;
    inflater &operator=(const inflater &) = delete;
    bool ready() const { return ready_; }
    void start_member() { inflateReset(&z_); }
    void give(const char *at, size_t size) {
        z_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(at));
        z_.avail_in = static_cast<uInt>(size);
    }
    size_t left() const { return z_.avail_in; }
    const char *next() const { return reinterpret_cast<const char *>(z_.next_in); }
    long long step(char *to, size_t size, bool *member_end, std::string *why) {
        z_.next_out = reinterpret_cast<Bytef *>(to);
        z_.avail_out = static_cast<uInt>(std::min<size_t>(size, size_t{1} << 30));
        const uInt before = z_.avail_out;
        const int r = inflate(&z_, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_BUF_ERROR && r != Z_STREAM_END) {
            *why = z_.msg ? z_.msg : "error " + std::to_string(r);
            return -1;
        }
        *member_end = r == Z_STREAM_END;
        return before - z_.avail_out;
    }

private:
    z_stream z_{};
    bool ready_ = false;
};
#endif

// gzip members one after another.
class gzip_stage : public buffered_stage {
public:
    using buffered_stage::buffered_stage;

protected:
    long long produce(char *to, size_t size) override {
        if (!z_.ready()) return error("out of memory for the gzip decoder");
        for (;;) {
            if (z_.left() == 0 && !eof_) {
                const char *at = nullptr;
                size_t left = 0;
                if (!fill(&at, &left)) return -1;
                z_.give(at, left);
            }
            if (member_done_) {
                if (z_.left() == 0) return 0;         // eof_: the last member ended with the file
                if (z_.next()[0] != 0x1F)
                    return error("data after the end of the gzip stream at byte " + std::to_string(offset()) +
                                " of the file");
                z_.start_member();
                member_done_ = false;
            }
            std::string why;
            const long long made = z_.step(to, size, &member_done_, &why);
            if (made < 0)
                return error("corrupt gzip data near byte " + std::to_string(offset()) + " of the file (" + why + ")");
            if (made) return made;
            if (!member_done_ && z_.left() == 0 && eof_)
                return error("the gzip stream ends early, at byte " + std::to_string(offset()) +
                            " of the file (a truncated file?)");
        }
    }

private:
    long long offset() const { return consumed_ - static_cast<long long>(z_.left()); }
    inflater z_;
    bool member_done_ = false;
};

}  // namespace

std::unique_ptr<decode_stage> gzip_decoder(decode_stage *from, status *) { return std::make_unique<gzip_stage>(from); }

std::string gzip_version() {
#ifdef RURAZIZ_HAVE_ISAL
    return "gzip (ISA-L " + std::to_string(ISAL_MAJOR_VERSION) + "." + std::to_string(ISAL_MINOR_VERSION) + ")";
#else
    return std::string("gzip (zlib ") + zlibVersion() + ")";
#endif
}

}  // namespace cli

#else

namespace cli {

std::unique_ptr<decode_stage> gzip_decoder(decode_stage *, status *refused) {
    *refused = status::bad_input("a gzip-compressed file, and this ruraziz-host was built without zlib (Debian: zlib1g-dev); "
                                 "decompress it first: gzip -dc FILE | ruraziz-host filter ...");
    return nullptr;
}

std::string gzip_version() { return "no gzip (built without zlib1g-dev)"; }

}  // namespace cli

#endif
