#include "cli/csv.h"

#include "cli/input_decode.h"

#include "cli/os.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cli {
namespace {

constexpr size_t initial_buffer = size_t{1} << 20;
constexpr char byte_order_mark[] = "\xEF\xBB\xBF";

bool is_special(char c, char delimiter, char special) {
    return c == delimiter || c == special || c == '\n' || c == '\r';
}

long count_line_feeds(const char *p, const char *end) {
    long n = 0;
    // A line feed in the last byte leaves p == end; memchr over zero bytes then returns null and
    // ends the loop.
    while ((p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
        n++;
        p++;
    }
    return n;
}

}  // namespace

namespace {

// Bit i set when p[i] is the delimiter, the special byte, CR or LF; 16 bytes.
unsigned special_mask(const char *p, char delimiter, char special) {
#if defined(__SSE2__)
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(delimiter)),
                                                  _mm_cmpeq_epi8(x, _mm_set1_epi8(special))),
                                     _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')),
                                                  _mm_cmpeq_epi8(x, _mm_set1_epi8('\r'))));
    // An equal byte compares to 0xFF and gives one bit here: with a comma as delimiter, "a,b\n"
    // and 12 ordinary bytes set bits 1 and 3, a mask of 10.
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
#else
    unsigned mask = 0;
    for (unsigned i = 0; i < 16; i++) mask |= unsigned{is_special(p[i], delimiter, special)} << i;
    return mask;
#endif
}

}  // namespace

const char *find_special(const char *p, const char *end, char delimiter, char special) {
    // Only whole blocks are loaded, so nothing from end on is read. The lowest set bit is the
    // earliest byte; ctz is undefined for 0, hence the test before it.
    for (; end - p >= 16; p += 16)
        if (const unsigned mask = special_mask(p, delimiter, special)) return p + __builtin_ctz(mask);
    while (p < end && !is_special(*p, delimiter, special)) p++;
    return p;
}

const char file_shrank[] = "the file got shorter while it was read";
constexpr size_t long_record = size_t{1} << 20;      // held bytes past which a refill reads on

// buffer_ takes its pointer from owned_, which must therefore stay declared before it in the
// class: members are initialized in declaration order.
csv_reader::csv_reader(int fd, dialect format, long long size)
    : fd_(fd), owned_(initial_buffer), buffer_(owned_.data()), capacity_(initial_buffer), format_(format),
      delimiter_(format.delimiter), special_(format.special()), size_limit_(size) {}

csv_reader::csv_reader(decoded_input *input, dialect format, long long size) : csv_reader(-1, format, size) {
    input_ = input;
}

// With fd_ at -1 and input_ null, next() knows a block in memory and does not refill it. started_
// is set, so no byte-order mark is looked for, and offset() counts from the block's start.
csv_reader::csv_reader(char *data, size_t size, dialect format, long first_line, bool complete)
    : buffer_(data), capacity_(size), size_(size), eof_(complete), started_(true), format_(format),
      delimiter_(format.delimiter), special_(format.special()),
      line_(first_line), bytes_(static_cast<long long>(size)) {}

// Moves the unread rest to the front and reads more after it, growing the
// buffer when one record fills it; false (problem_ says why) on a read error.
// A record that does not fit is parsed again from its start once more is
// read, so past a mebibyte each refill reads at least as much again as the
// buffer holds (a pipe gives a little at a time): one long record is then
// read in linear time, and a short one waits for no more than one read.
bool csv_reader::refill() {
    if (at_ > 0) {
        std::memmove(buffer_, buffer_ + at_, size_ - at_);
        size_ -= at_;
        at_ = 0;
    }
    if (size_ == capacity_) {
        owned_.resize(capacity_ * 2);
        buffer_ = owned_.data();
        capacity_ = owned_.size();
    }
    const size_t held = size_;
    do {
        if (!read_once()) return false;
    } while (!eof_ && held >= long_record && size_ - held < held && size_ < capacity_);
    return true;
}

// One read into the free end of the buffer.
bool csv_reader::read_once() {
    size_t want = capacity_ - size_;
    if (size_limit_ >= 0) want = static_cast<size_t>(std::min<long long>(static_cast<long long>(want), size_limit_ - bytes_));
    const long long n = !want ? 0 : input_ ? input_->read(buffer_ + size_, want) : os::read(fd_, buffer_ + size_, want);
    if (n < 0 || (n == 0 && want && size_limit_ >= 0)) {
        problem_ = n >= 0 ? status::failed(file_shrank) : input_ ? input_->problem() : status::failed(std::strerror(errno));
        return false;
    }
    size_ += static_cast<size_t>(n);
    bytes_ += n;
    eof_ = n == 0;
    return true;
}

void csv_reader::drop_byte_order_mark() {
    // bytes_ still counts the mark, so a record right after it has offset 3.
    if (size_ - at_ >= 3 && std::memcmp(buffer_ + at_, byte_order_mark, 3) == 0) at_ += 3;
}

csv_reader::result csv_reader::next() {
    if (again_) {
        again_ = false;
        return record;
    }
    while (!started_ && size_ < 3 && !eof_)
        if (!refill()) return read_error;
    if (!started_) drop_byte_order_mark();
    started_ = true;
    for (;;) {
        const step s = parse_record();
        if (s == step::bad) return malformed;
        // A block in memory holds a record no one-pass read could: refused alike.
        const bool in_memory = fd_ < 0 && !input_;
        const bool too_long = s == step::done ? in_memory && offset() - record_offset_ > static_cast<long long>(max_record_bytes)
                                              : size_ - at_ >= max_record_bytes || in_memory;
        if (too_long) {
            if (s != step::done) record_line_ = line_;
            bad("a record longer than " + std::to_string(max_record_bytes >> 20) + " MiB (is the delimiter right?)");
            return malformed;
        }
        if (s == step::done) return count_ == 0 ? end : record;
        if (!refill()) return read_error;
    }
}

bool csv_reader::skip_blank_lines() {
    const char *p = buffer_ + at_, *end = buffer_ + size_;
    for (;;) {
        if (p < end && *p == '\n') {
            p++;
        } else if (end - p >= 2 && p[0] == '\r' && p[1] == '\n') {
            p += 2;
        } else if (end - p == 1 && *p == '\r' && !eof_) {
            break;                      // the LF may be in the next read
        } else {
            break;
        }
        line_++;
        at_ = static_cast<size_t>(p - buffer_);
    }
    // A CR left as the last byte also returns true; end_of_field then asks for more.
    return p < end || eof_;
}

// One record from at_: done (fields_ filled, or empty at the end of the
// input), more (the buffer ends inside it) or bad.
csv_reader::step csv_reader::parse_record() {
    count_ = 0;
    escaped_.clear();
    if (keep_blank_lines_ ? at_ == size_ && !eof_ : !skip_blank_lines()) return step::more;
    record_line_ = line_;
    record_offset_ = offset();
    pending_lines_ = 0;
    const char *p = buffer_ + at_, *end = buffer_ + size_;
    if (p == end) return step::done;
    if (parse_plain_record()) return step::done;
    count_ = 0;
    for (bool record_ends = false; !record_ends;) {
        if (count_ == max_fields) return bad("more than " + std::to_string(max_fields) + " fields in one record");
        const step s = p < end && *p == '"' && !format_.tsv ? parse_quoted(&p) : parse_unquoted(&p);
        if (s != step::done) return s;
        const step e = end_of_field(&p, &record_ends);
        if (e != step::done) return e;
    }
    at_ = static_cast<size_t>(p - buffer_);
    line_ += pending_lines_ + 1;
    if (format_.tsv) unescape_backslashes();
    else unescape_quotes();
    return step::done;
}

// Most records hold no quote: split them 16 bytes at a time, every field
// found in one block from its one mask. False (nothing consumed) for a
// record with a quote or a lone CR, or one that runs near the buffer's end.
bool csv_reader::parse_plain_record() {
    const char *field = buffer_ + at_, *end = buffer_ + size_;
    const char delimiter = delimiter_, special = special_;     // kept in registers across the stores below
    for (const char *block = field; end - block >= 16; block += 16) {
        // mask &= mask - 1 clears the lowest set bit, so the hits come in order: 10 (bits 1 and 3)
        // becomes 8.
        for (unsigned mask = special_mask(block, delimiter, special); mask; mask &= mask - 1) {
            const char *s = block + __builtin_ctz(mask);
            if (*s == delimiter && count_ < max_fields) {
                add_field({field, static_cast<size_t>(s - field)}, true);
                field = s + 1;
                continue;
            }
            // A CR in the buffer's last byte is not taken as CRLF here; the slower path decides
            // whether to wait for the next byte.
            const bool crlf = *s == '\r' && s + 1 < end && s[1] == '\n';
            if (*s != '\n' && !crlf) return false;
            add_field({field, static_cast<size_t>(s - field)}, true);
            at_ = static_cast<size_t>(s + (crlf ? 2 : 1) - buffer_);
            line_++;
            return true;
        }
    }
    // Fewer than 16 bytes are left, so the general path parses the record from its start.
    return false;
}

csv_reader::step csv_reader::parse_quoted(const char **at) {
    const char *begin = *at + 1, *end = buffer_ + size_;
    bool doubled = false;
    for (const char *q = begin;;) {
        const char *quote = static_cast<const char *>(std::memchr(q, '"', static_cast<size_t>(end - q)));
        if (!quote || (quote + 1 == end && !eof_)) {
            if (!eof_) return step::more;
            return bad("unterminated quoted field (a quote opens it and none closes it)");
        }
        if (quote + 1 < end && quote[1] == '"') {
            doubled = true;
            q = quote + 2;
            continue;
        }
        pending_lines_ += count_line_feeds(begin, quote);
        if (doubled) escaped_.push_back(count_);
        add_field({begin, static_cast<size_t>(quote - begin)}, false);
        *at = quote + 1;
        return step::done;
    }
}

csv_reader::step csv_reader::parse_unquoted(const char **at) {
    const char *begin = *at, *end = buffer_ + size_;
    const char *p = find_special(begin, end, delimiter_, special_);
    bool plain = true;
    // The special byte does not end a field, it only makes it not plain. In CSV a"b keeps its
    // bytes and is written back as "a""b".
    while (p < end && *p == special_) {
        plain = false;
        p = find_special(p + 1, end, delimiter_, special_);
    }
    if (p == end && !eof_) return step::more;
    if (!plain && format_.tsv) escaped_.push_back(count_);
    add_field({begin, static_cast<size_t>(p - begin)}, plain);
    *at = p;
    return step::done;
}

// After a field: a delimiter (another field follows), a line end or the
// end of the input (the record ends), or anything else (bad).
csv_reader::step csv_reader::end_of_field(const char **at, bool *record_ends) {
    const char *p = *at, *end = buffer_ + size_;
    if (p == end) {
        if (!eof_) return step::more;
        *record_ends = true;
        return step::done;
    }
    if (*p == delimiter_) {
        if (p + 1 == end && !eof_) return step::more;
        *at = p + 1;
        if (p + 1 == end) {             // a last empty field at the end of the input
            add_field({p + 1, 0}, true);
            *record_ends = true;
        }
        return step::done;
    }
    if (*p == '\n' || (*p == '\r' && p + 1 < end && p[1] == '\n')) {
        *at = p + (*p == '\r' ? 2 : 1);
        *record_ends = true;
        return step::done;
    }
    if (*p == '\r' && p + 1 == end) {
        if (!eof_) return step::more;
        *at = p + 1;
        *record_ends = true;
        return step::done;
    }
    return bad(*p == '\r' ? "carriage return without a line feed"
                           : "unexpected character after a closing quote (a quote inside a quoted field is doubled: \"\")");
}

// Turns each doubled quote of the fields that hold them into one.
void csv_reader::unescape_quotes() {
    for (size_t index : escaped_) {
        csv_field &f = fields_[index];
        // The view is const, so the writable pointer is rebuilt from its offset in buffer_.
        char *begin = buffer_ + (f.text.data() - buffer_);
        char *out = begin;
        for (const char *in = begin, *end = begin + f.text.size(); in < end; in++) {
            *out++ = *in;
            // Quotes inside come only in pairs, since parse_quoted stops at the first single one:
            // a""b shrinks to a"b.
            if (*in == '"') in++;       // skips the second of the pair
        }
        f.text = {begin, static_cast<size_t>(out - begin)};
    }
}

namespace {

// TSV's escapes: the byte after a backslash, and what it stands for.
const char tsv_escapes[][2] = {{'t', '\t'}, {'n', '\n'}, {'r', '\r'}, {'\\', '\\'}};

void append_tsv_field(std::string *out, std::string_view s) {
    for (const char c : s) {
        // Matches on the raw byte, so a tab is written as a backslash and a t.
        const auto *escape = std::find_if(std::begin(tsv_escapes), std::end(tsv_escapes),
                                          [c](const char(&e)[2]) { return e[1] == c; });
        if (escape == std::end(tsv_escapes)) {
            *out += c;
        } else {
            *out += '\\';
            *out += (*escape)[0];
        }
    }
}

}  // namespace

// Turns each escape of the fields that hold a backslash into its byte.
void csv_reader::unescape_backslashes() {
    for (size_t index : escaped_) {
        csv_field &f = fields_[index];
        char *begin = buffer_ + (f.text.data() - buffer_);
        char *out = begin;
        for (const char *in = begin, *end = begin + f.text.size(); in < end; in++) {
            // A backslash in the field's last byte has nothing to pair with and is kept.
            const auto *escape = in + 1 < end && *in == '\\'
                                     ? std::find_if(std::begin(tsv_escapes), std::end(tsv_escapes),
                                                    [in](const char(&e)[2]) { return e[0] == in[1]; })
                                     : std::end(tsv_escapes);
            if (escape == std::end(tsv_escapes)) {
                *out++ = *in;
            } else {
                *out++ = (*escape)[1];
                // Stepping over the second byte keeps it from opening another escape: two
                // backslashes and a t become one backslash and a t, not a tab.
                in++;
            }
        }
        f.text = {begin, static_cast<size_t>(out - begin)};
    }
}

void append_field(std::string *out, const csv_field &field, dialect format) {
    const std::string_view s = field.text;
    const char *end = s.data() + s.size();
    // plain is taken at its word and spares the search, so it must hold for the delimiter and
    // special byte of format.
    if (field.plain || find_special(s.data(), end, format.delimiter, format.special()) == end) {
        out->append(s);
        return;
    }
    if (format.tsv) {
        append_tsv_field(out, s);
        return;
    }
    *out += '"';
    // Each run is copied up to and including its quote, then a second quote is added; the rest
    // after the last quote, possibly empty, ends the loop.
    for (const char *p = s.data();;) {
        const char *quote = static_cast<const char *>(std::memchr(p, '"', static_cast<size_t>(end - p)));
        if (!quote) {
            out->append(p, static_cast<size_t>(end - p));
            break;
        }
        out->append(p, static_cast<size_t>(quote + 1 - p));
        *out += '"';
        p = quote + 1;
    }
    *out += '"';
}

}  // namespace cli
