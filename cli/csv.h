// CSV in bulk: records read from a file descriptor (or a block already in
// memory) through one large buffer, fields handed out as views into it.
//
// A record is fields split by the delimiter and ended by LF, CRLF or the
// end of the input. In CSV (any delimiter): A field that starts with a quote runs to the closing
// quote (delimiters and line breaks inside are data, a doubled quote is one
// quote); elsewhere a quote is an ordinary character. Blank lines are
// skipped (in a file of one column, where a blank line is a row holding
// one empty field, once told so) and a UTF-8 byte-order mark at the start
// is dropped. In TSV (fields split by tabs) there is no quoting: a quote
// is an ordinary character, and \t, \n, \r and \\ in a field stand for a
// tab, a line feed, a carriage return and a backslash (any other backslash
// is itself); fields are written back the same way.
//
// Records are split 16 bytes at a time (one compare per special byte over
// the block, SSE2 where there is one), never a call per byte; only a field
// holding doubled quotes is rewritten (in place, shorter), so nothing is
// copied for the others.
#pragma once

#include "cli/status.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// How fields are split and quoted.
struct dialect {
    char delimiter = ',';
    bool tsv = false;                   // backslash escapes instead of quotes
    // The byte that makes a field more than its bytes: a quote, in TSV a backslash.
    char special() const { return tsv ? '\\' : '"'; }
};
class decoded_input;

struct csv_field {
    std::string_view text;
    bool plain;                         // holds nothing that needs quoting on output
};

class csv_reader {
public:
    static constexpr size_t max_record_bytes = size_t{256} << 20;
    static constexpr size_t max_fields = size_t{1} << 20;

    // Reads fd to its end, or to size bytes when size >= 0 (a file read as
    // it was when opened: what is appended later is not read, and an end
    // before size is a read error).
    csv_reader(int fd, dialect format, long long size = -1);
    // Reads the decoded text of an input to its end (a failed read is the
    // input's problem), or to size bytes as above.
    csv_reader(decoded_input *input, dialect format, long long size = -1);
    // Reads the block [data, data + size), which it may rewrite; its first
    // record starts on line first_line. A complete block ends at a record's
    // end (or the input's); an incomplete one was cut inside a record too
    // long to hold, which then reads as that error.
    csv_reader(char *data, size_t size, dialect format, long first_line, bool complete);
    csv_reader(const csv_reader &) = delete;
    csv_reader &operator=(const csv_reader &) = delete;

    enum result { record, end, malformed, read_error };
    // The next record; its fields stay valid until the next call. On
    // malformed and read_error, problem() says why.
    result next();
    // A malformed record (bad_input; it starts on line()), or a failed
    // read: the system's reason or file_shrank (failed), or the decoded
    // input's problem (bad_input for bad data in it).
    const status &problem() const { return problem_; }
    // The record just read is read once more by the next call.
    void again() { again_ = true; }
    // From now on a blank line is a record of one empty field (the input
    // has one column).
    void keep_blank_lines() { keep_blank_lines_ = true; }
    const csv_field *fields() const { return fields_.data(); }
    size_t field_count() const { return count_; }
    long line() const { return record_line_; }  // first line of the last record
    long long bytes_read() const { return bytes_; }
    long next_line() const { return line_; }       // the line after the last record
    // Byte offsets in the input: where the last record starts, and where
    // the reader stopped (what follows the last record).
    long long record_offset() const { return record_offset_; }
    long long offset() const { return bytes_ - static_cast<long long>(size_ - at_); }
    // The bytes read and not yet parsed from byte offset on (at most the
    // last record's start back); they stay valid until the next call.
    std::string_view held_from(long long offset) const {
        const size_t from = size_ - static_cast<size_t>(bytes_ - offset);
        return {buffer_ + from, size_ - from};
    }

private:
    enum class step { done, more, bad };
    step parse_record();
    bool parse_plain_record();
    step parse_quoted(const char **at);
    step parse_unquoted(const char **at);
    step end_of_field(const char **at, bool *record_ends);
    step bad(std::string why) {
        problem_ = status::bad_input(std::move(why));
        return step::bad;
    }
    bool skip_blank_lines();
    bool refill();
    bool read_once();
    void drop_byte_order_mark();
    void unescape_quotes();
    void unescape_backslashes();
    void add_field(std::string_view text, bool plain) {
        if (count_ == fields_.size()) fields_.resize(count_ * 2 + 16);
        fields_[count_++] = {text, plain};
    }

    int fd_ = -1;
    decoded_input *input_ = nullptr;
    std::vector<char> owned_;
    char *buffer_;
    size_t capacity_ = 0, size_ = 0, at_ = 0;
    bool eof_ = false, started_ = false, again_ = false, keep_blank_lines_ = false;
    dialect format_;
    char delimiter_, special_;
    long line_ = 1, record_line_ = 0, pending_lines_ = 0;
    long long bytes_ = 0, record_offset_ = 0, size_limit_ = -1;
    std::vector<csv_field> fields_;     // the first count_ are the record's
    size_t count_ = 0;
    std::vector<size_t> escaped_;       // fields holding doubled quotes, or in TSV backslashes
    status problem_;
};

// The first delimiter, special byte (a quote, in TSV a backslash), CR or
// LF in [p, end), or end.
const char *find_special(const char *p, const char *end, char delimiter, char special);

// The read error of a file that ended before the size it had when opened.
extern const char file_shrank[];

// Appends one field, quoted (in TSV escaped) when it needs to be.
void append_field(std::string *out, const csv_field &field, dialect format);
// The empty field that is a record's only one, which a blank line would
// not stand for in every reader.
constexpr char lone_empty_field[] = "\"\"";

}  // namespace cli
