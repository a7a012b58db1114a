// The decoding chain: the file's bytes, then a decompressor, then a text
// decoder, then the check of the first 64 KiB; each stage reads the one
// before it and can be looked into before it is read (the first bytes of
// what a gzip file holds decide its text decoder).

#include "cli/input_decode.h"

#include "cli/os.h"
#include "runtime/utf8.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#ifdef RURAZIZ_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#include <isa-l.h>
#elif defined(RURAZIZ_HAVE_ZLIB)
#include <zlib.h>
#endif
#ifdef RURAZIZ_HAVE_ZSTD
#include <zstd.h>
#endif
#ifdef RURAZIZ_HAVE_ICONV
#include <iconv.h>
#endif

namespace cli {

// One stage: produces bytes, and keeps what peek() looked at for read().
class decode_stage {
public:
    explicit decode_stage(std::string *message) : message_(message) {}
    virtual ~decode_stage() = default;

    // Holds at least want bytes ahead (fewer at the end); false on failure.
    bool peek(size_t want) {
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
    std::string_view ahead() const { return std::string_view(ahead_).substr(ahead_at_); }

    long long read(char *to, size_t size) {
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

protected:
    // Up to size bytes; 0 only at the end; -1 on failure (*message_ set,
    // or errno for a failed read).
    virtual long long produce(char *to, size_t size) = 0;
    bool fail(const std::string &why) {
        *message_ = why;
        return false;
    }
    long long error(const std::string &why) {
        *message_ = why;
        return -1;
    }
    std::string *message_;

private:
    std::string ahead_;
    size_t ahead_at_ = 0;
    bool ended_ = false;
};

namespace {

std::string hex_byte(unsigned char c) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", c);
    return text;
}

class file_stage : public decode_stage {
public:
    file_stage(std::string *message, int fd, bool positional)
        : decode_stage(message), fd_(fd), positional_(positional) {}
    long long offset() const { return offset_.load(std::memory_order_relaxed); }

protected:
    long long produce(char *to, size_t size) override {
        const long long at = offset();
        const long long n = positional_ ? os::read_at(fd_, to, size, at) : os::read(fd_, to, size);
        if (n > 0) offset_.store(at + n, std::memory_order_relaxed);
        return n;
    }

private:
    int fd_;
    bool positional_;
    std::atomic<long long> offset_{0};  // read by the progress line while a decoder thread reads
};

// Decoding on a thread of its own, a few chunks ahead of the reader, so
// that decompression and the CSV work overlap. The stages before it run
// on that thread only; a failure's errno travels with its chunk.
class read_ahead_stage : public decode_stage {
public:
    read_ahead_stage(std::string *message, decode_stage *from)
        : decode_stage(message), from_(from), thread_([this] { fill(); }) {}
    ~read_ahead_stage() override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

protected:
    long long produce(char *to, size_t size) override {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return count_ > 0; });
        chunk &c = chunks_[first_];
        if (c.result <= 0) {                // the end or a failure: it stays for every later read
            errno = c.error;
            return c.result;
        }
        const size_t n = std::min(size, c.data.size() - c.at);
        std::memcpy(to, c.data.data() + c.at, n);
        c.at += n;
        if (c.at == c.data.size()) {
            first_ = (first_ + 1) % chunk_count;
            count_--;
            changed_.notify_all();
        }
        return static_cast<long long>(n);
    }

private:
    static constexpr size_t chunk_count = 4, chunk_bytes = size_t{256} << 10;
    struct chunk {
        std::vector<char> data;
        size_t at = 0;
        long long result = 0;           // bytes, 0 at the end, -1 on failure
        int error = 0;
    };

    void fill() {
        for (size_t next = 0;; next = (next + 1) % chunk_count) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return stopping_ || count_ < chunk_count; });
                if (stopping_) return;
            }
            chunk &c = chunks_[next];       // not the reader's until counted
            c.data.resize(chunk_bytes);
            const long long n = from_->read(c.data.data(), chunk_bytes);
            c.error = errno;
            c.data.resize(n > 0 ? static_cast<size_t>(n) : 0);
            c.at = 0;
            c.result = n;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                count_++;
            }
            changed_.notify_all();
            if (n <= 0) return;
        }
    }

    decode_stage *from_;
    chunk chunks_[chunk_count];
    size_t first_ = 0, count_ = 0;      // the reader's chunk, and how many are filled
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;                // last: started once the rest is made
};

// A stage that reads the one before it through a buffer of its own.
class buffered_stage : public decode_stage {
public:
    buffered_stage(std::string *message, decode_stage *from) : decode_stage(message), from_(from), in_(size_t{256} << 10) {}

protected:
    // Reads more after the unread rest [at, at + left), moved to the
    // front; false on failure. Sets eof_ when nothing more came.
    bool fill(const char **at, size_t *left) {
        if (*left) std::memmove(in_.data(), *at, *left);
        const long long n = from_->read(in_.data() + *left, in_.size() - *left);
        if (n < 0) return false;
        eof_ = n == 0;
        *at = in_.data();
        *left += static_cast<size_t>(n);
        consumed_ += n;
        return true;
    }
    decode_stage *from_;
    std::vector<char> in_;
    bool eof_ = false;
    long long consumed_ = 0;            // bytes read from the stage before
};

#if defined(RURAZIZ_HAVE_ISAL) || defined(RURAZIZ_HAVE_ZLIB)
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
#endif

#ifdef RURAZIZ_HAVE_ZSTD
class zstd_stage : public buffered_stage {
public:
    zstd_stage(std::string *message, decode_stage *from) : buffered_stage(message, from), z_(ZSTD_createDStream()) {}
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
#endif

// A text decoder: converts what it reads into a buffer of UTF-8 it hands
// out, so that any read size works.
class text_stage : public buffered_stage {
public:
    using buffered_stage::buffered_stage;

protected:
    long long produce(char *to, size_t size) override {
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
    // Converts [at_, at_ + left_) into out_, leaving an incomplete
    // character in it (the rest of it comes with the next fill).
    virtual bool convert() = 0;
    // At the end: false when a character was cut off.
    virtual bool finish() = 0;
    long long offset() const { return consumed_ - static_cast<long long>(left_); }

    const char *at_ = nullptr;
    size_t left_ = 0;
    std::string out_;
    size_t out_at_ = 0;
};

void append_utf8(std::string *out, uint32_t c) {
    char bytes[4];
    out->append(bytes, static_cast<size_t>(rzh::utf8::encode(c, bytes)));
}

// UTF-16 after its byte-order mark (which it drops).
class utf16_stage : public text_stage {
public:
    utf16_stage(std::string *message, decode_stage *from, bool big_endian)
        : text_stage(message, from), big_endian_(big_endian) {}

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

#ifdef RURAZIZ_HAVE_ICONV
class iconv_stage : public text_stage {
public:
    iconv_stage(std::string *message, decode_stage *from, iconv_t cd, std::string name)
        : text_stage(message, from), cd_(cd), name_(std::move(name)) {}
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
#endif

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
    check_stage(std::string *message, decode_stage *from, bool utf8, std::string form)
        : decode_stage(message), from_(from), utf8_(utf8), form_(std::move(form)) {}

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

    decode_stage *from_;
    bool utf8_;
    std::string form_;
    std::string checked_, held_;        // checked bytes to hand on; a cut character's first bytes
    size_t checked_at_ = 0;
    long long checked_bytes_ = 0;
    long lines_ = 0;
    bool ended_ = false;
};

// Kinds of file refused by their first bytes ('?' matches any byte).
struct known_kind {
    std::string_view magic;
    const char *what;
    bool text;                          // text an --encoding can name
};
const known_kind refused[] = {
    {std::string_view("\xFD" "7zXZ\0", 6), "an xz-compressed file (decompress it first: xz -dc FILE | ruraziz-host filter ...)", false},
    {"BZh?1AY&SY", "a bzip2-compressed file (decompress it first: bzip2 -dc FILE | ruraziz-host filter ...)", false},
    {"\x04\x22\x4D\x18", "an lz4-compressed file (decompress it first: lz4 -dc FILE | ruraziz-host filter ...)", false},
    {"PK\x03\x04", "a zip archive (or a spreadsheet in one); unpack it or export CSV first", false},
    {"7z\xBC\xAF\x27\x1C", "a 7z archive; unpack it first", false},
    {"\x7F" "ELF", "an executable (ELF), not CSV text", false},
    {"%PDF-", "a PDF document, not CSV text", false},
    {"\x89PNG", "a PNG image, not CSV text", false},
    {"\xFF\xD8\xFF", "a JPEG image, not CSV text", false},
    {std::string_view("SQLite format 3\0", 16), "an SQLite database; query it with sqlite3, or export CSV first", false},
    {std::string_view("\xFF\xFE\0\0", 4), "UTF-32 text (little endian); give --encoding UTF-32", true},
    {std::string_view("\0\0\xFE\xFF", 4), "UTF-32 text (big endian); give --encoding UTF-32", true},
};

const known_kind *refused_kind(std::string_view first, bool encoding_named) {
    for (const known_kind &kind : refused) {
        if (first.size() < kind.magic.size() || (kind.text && encoding_named)) continue;
        bool same = true;
        for (size_t i = 0; i < kind.magic.size() && same; i++) same = kind.magic[i] == '?' || kind.magic[i] == first[i];
        if (same) return &kind;
    }
    return nullptr;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The decompressor for a gzip or zstd file, or null with *message set
// when this build lacks its library.
std::unique_ptr<decode_stage> decompressor(bool gzip, std::string *message, decode_stage *from) {
#if defined(RURAZIZ_HAVE_ISAL) || defined(RURAZIZ_HAVE_ZLIB)
    if (gzip) return std::make_unique<gzip_stage>(message, from);
#endif
#ifdef RURAZIZ_HAVE_ZSTD
    if (!gzip) return std::make_unique<zstd_stage>(message, from);
#endif
    (void)from;
    *message = gzip ? "a gzip-compressed file, and this ruraziz-host was built without zlib (Debian: zlib1g-dev); "
                      "decompress it first: gzip -dc FILE | ruraziz-host filter ..."
                    : "a zstd-compressed file, and this ruraziz-host was built without libzstd (Debian: libzstd-dev); "
                      "decompress it first: zstd -dc FILE | ruraziz-host filter ...";
    return nullptr;
}

}  // namespace

decoded_input::decoded_input(int fd, bool positional, std::string encoding)
    : fd_(fd), positional_(positional), encoding_(std::move(encoding)) {}

decoded_input::~decoded_input() = default;

long long decoded_input::file_bytes() const { return static_cast<const file_stage *>(raw_.get())->offset(); }

decode_stage *decoded_input::add(std::unique_ptr<decode_stage> stage) {
    for (std::unique_ptr<decode_stage> &slot : owned_)
        if (!slot) return (slot = std::move(stage)).get();
    return nullptr;                     // not reached: start adds at most one of each kind
}

// The text decoder named by --encoding, or the one a byte-order mark
// calls for; at when none is needed, null on failure.
decode_stage *decoded_input::text_decoder(decode_stage *at) {
    const std::string in = plain_ ? "" : form_ + " in ";
    const std::string text = plain_ ? " text" : "";
    if (!encoding_.empty()) {
#ifdef RURAZIZ_HAVE_ICONV
        const iconv_t cd = iconv_open("UTF-8", encoding_.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            message_ = "--encoding: unknown encoding '" + encoding_ + "' (iconv -l lists the names this system knows)";
            return nullptr;
        }
        form_ = in + encoding_ + text;
        plain_ = false;
        return add(std::make_unique<iconv_stage>(&message_, at, cd, encoding_));
#else
        message_ = "--encoding: this ruraziz-host was built without iconv; convert the file to UTF-8 first";
        return nullptr;
#endif
    }
    const std::string_view first = at->ahead();
    if (const known_kind *kind = plain_ ? nullptr : refused_kind(first, false)) {
        message_ = form_ + " holding " + kind->what;
        return nullptr;
    }
    const bool little = starts_with(first, "\xFF\xFE"), big = starts_with(first, "\xFE\xFF");
    if (!little && !big) return at;
    form_ = in + (big ? "UTF-16BE" : "UTF-16LE") + text;
    plain_ = false;
    return add(std::make_unique<utf16_stage>(&message_, at, big));
}

bool decoded_input::start() {
    raw_ = std::make_unique<file_stage>(&message_, fd_, positional_);
    decode_stage *at = raw_.get();
    form_ = "UTF-8 text";
    if (!at->peek(16)) return false;
    const std::string_view first = at->ahead();
    const bool gzip = starts_with(first, "\x1F\x8B"), zstd = starts_with(first, "\x28\xB5\x2F\xFD");
    if (gzip || zstd) {
        form_ = gzip ? "gzip-compressed text" : "zstd-compressed text";
        plain_ = false;
        std::unique_ptr<decode_stage> stage = decompressor(gzip, &message_, at);
        if (!stage) return false;
        at = add(std::move(stage));
        if (!at->peek(16)) return false;
    } else if (const known_kind *kind = refused_kind(first, !encoding_.empty())) {
        message_ = std::string("this is ") + kind->what;
        return false;
    }
    decode_stage *text = text_decoder(at);
    if (!text) return false;
    // Only bytes read as they are can fail to be UTF-8: a decoder writes it.
    const bool as_they_are = text == at;
    // Bytes that must be decoded are, on a thread of their own: only for a
    // regular file, whose reads always return (a stream's may wait for
    // ever, and the thread must be joined).
    decode_stage *decoded = plain_ || !positional_ ? text : add(std::make_unique<read_ahead_stage>(&message_, text));
    last_ = add(std::make_unique<check_stage>(&message_, decoded, as_they_are, plain_ ? std::string() : form_));
    // A regular file is checked now, before the tool writes anything; a
    // stream as its bytes come.
    return !positional_ || last_->peek(checked_bytes);
}

long long decoded_input::read(char *to, size_t size) { return last_->read(to, size); }

bool decoded_input::skip(long long count) {
    char scratch[16384];
    while (count > 0) {
        const long long n = read(scratch, static_cast<size_t>(std::min<long long>(count, sizeof scratch)));
        if (n <= 0) return false;
        count -= n;
    }
    return true;
}

std::string decoder_versions() {
    std::string text;
#ifdef RURAZIZ_HAVE_ISAL
    text += "gzip (ISA-L " + std::to_string(ISAL_MAJOR_VERSION) + "." + std::to_string(ISAL_MINOR_VERSION) + ")";
#elif defined(RURAZIZ_HAVE_ZLIB)
    text += std::string("gzip (zlib ") + zlibVersion() + ")";
#else
    text += "no gzip (built without zlib1g-dev)";
#endif
#ifdef RURAZIZ_HAVE_ZSTD
    text += std::string(", zstd (libzstd ") + ZSTD_versionString() + ")";
#else
    text += ", no zstd (built without libzstd-dev)";
#endif
    text += ", UTF-16 with a byte-order mark";
#ifdef RURAZIZ_HAVE_ICONV
    text += ", --encoding (iconv)";
#else
    text += ", no --encoding (built without iconv)";
#endif
    return text;
}

}  // namespace cli
