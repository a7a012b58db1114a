// What every stage of the decoding chain shares. A stage produces bytes
// by reading the one before it (the file stage reads the file), and keeps
// what peek() looked at for read(), so the chain can look at the first
// bytes of a stage before it decides what reads it.
//
// A stage that fails keeps why as a status: bad_input for bad data (what
// and where), failed for a read the system refused. A stage that failed
// only because the one before it did says that one's status.
#pragma once

#include "cli/status.h"

#include <string>
#include <string_view>
#include <vector>

namespace cli {

class decode_stage {
public:
    // from: the stage read, null for one that reads the file, or whose
    // failures reach it some other way.
    explicit decode_stage(decode_stage *from) : from_(from) {}
    virtual ~decode_stage() = default;
    decode_stage(const decode_stage &) = delete;
    decode_stage &operator=(const decode_stage &) = delete;

    // Holds at least want bytes ahead (fewer at the end); false on failure.
    bool peek(size_t want);
    std::string_view ahead() const { return std::string_view(ahead_).substr(ahead_at_); }
    // Up to size bytes; 0 at the end; -1 on failure (problem() says why).
    long long read(char *to, size_t size);
    const status &problem() const { return problem_.ok() && from_ ? from_->problem() : problem_; }

protected:
    // Up to size bytes; 0 only at the end; -1 on failure (problem() set).
    virtual long long produce(char *to, size_t size) = 0;
    // A failure of this stage's own: bad data, unless why says otherwise.
    bool fail(const std::string &why) { return fail(status::bad_input(why)); }
    bool fail(status why) {
        problem_ = std::move(why);
        return false;
    }
    long long error(const std::string &why) { return error(status::bad_input(why)); }
    long long error(status why) {
        problem_ = std::move(why);
        return -1;
    }

    decode_stage *const from_;

private:
    status problem_;
    std::string ahead_;
    size_t ahead_at_ = 0;
    bool ended_ = false;
};

// A stage that reads the one before it through a buffer of its own.
class buffered_stage : public decode_stage {
public:
    explicit buffered_stage(decode_stage *from) : decode_stage(from), in_(size_t{256} << 10) {}

protected:
    // Reads more after the unread rest [at, at + left), moved to the
    // front; false on failure. Sets eof_ when nothing more came.
    bool fill(const char **at, size_t *left);

    std::vector<char> in_;
    bool eof_ = false;
    long long consumed_ = 0;            // bytes read from the stage before
};

// A text decoder: converts what it reads into a buffer of UTF-8 it hands
// out, so that any read size works.
class text_stage : public buffered_stage {
public:
    using buffered_stage::buffered_stage;

protected:
    long long produce(char *to, size_t size) override;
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

// "0x7F": a byte as messages name it.
std::string hex_byte(unsigned char c);

}  // namespace cli
