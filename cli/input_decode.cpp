// The decoding chain: the file's bytes, then a decompressor, then a text
// decoder, then the check of the first 64 KiB; each stage reads the one
// before it and can be looked into before it is read (the first bytes of
// what a gzip file holds decide its text decoder). The stages live in
// cli/decode/, one file each; here they are only chosen and joined.

#include "cli/input_decode.h"

#include "cli/decode/decoders.h"

#include <algorithm>
#include <string_view>

namespace cli {
namespace {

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

}  // namespace

decoded_input::decoded_input(int fd, bool positional, std::string encoding)
    : fd_(fd), positional_(positional), encoding_(std::move(encoding)) {}

decoded_input::~decoded_input() = default;

long long decoded_input::file_bytes() const { return static_cast<const file_stage *>(raw_.get())->offset(); }

const status &decoded_input::problem() const { return refused_.ok() && last_ ? last_->problem() : refused_; }

decode_stage *decoded_input::add(std::unique_ptr<decode_stage> stage) {
    for (std::unique_ptr<decode_stage> &slot : owned_)
        if (!slot) return last_ = (slot = std::move(stage)).get();
    return nullptr;                     // not reached: start adds at most one of each kind
}

// The text decoder named by --encoding, or the one a byte-order mark
// calls for; at when none is needed, null when refused.
decode_stage *decoded_input::text_decoder(decode_stage *at) {
    const std::string in = plain_ ? "" : form_ + " in ";
    const std::string text = plain_ ? " text" : "";
    if (!encoding_.empty()) {
        std::unique_ptr<decode_stage> decoder = iconv_decoder(at, encoding_, &refused_);
        if (!decoder) return nullptr;
        form_ = in + encoding_ + text;
        plain_ = false;
        return add(std::move(decoder));
    }
    const std::string_view first = at->ahead();
    if (const known_kind *kind = plain_ ? nullptr : refused_kind(first, false)) {
        refused_ = status::bad_input(form_ + " holding " + kind->what);
        return nullptr;
    }
    const bool little = starts_with(first, "\xFF\xFE"), big = starts_with(first, "\xFE\xFF");
    if (!little && !big) return at;
    form_ = in + (big ? "UTF-16BE" : "UTF-16LE") + text;
    plain_ = false;
    return add(utf16_decoder(at, big));
}

// A zstd skippable frame (magic 0x184D2A50 to 0x184D2A5F, little-endian),
// which some compressors write first; the zstd decoder passes over it.
static bool starts_with_skippable_frame(std::string_view first) {
    return first.size() >= 4 && (static_cast<unsigned char>(first[0]) & 0xF0) == 0x50 &&
           first.substr(1, 3) == "\x2A\x4D\x18";
}

status decoded_input::start() {
    raw_ = std::make_unique<file_stage>(fd_, positional_);
    decode_stage *at = last_ = raw_.get();
    form_ = "UTF-8 text";
    if (!at->peek(16)) return problem();
    const std::string_view first = at->ahead();
    const bool gzip = starts_with(first, "\x1F\x8B");
    const bool zstd = starts_with(first, "\x28\xB5\x2F\xFD") || starts_with_skippable_frame(first);
    if (gzip || zstd) {
        form_ = gzip ? "gzip-compressed text" : "zstd-compressed text";
        plain_ = false;
        std::unique_ptr<decode_stage> stage = gzip ? gzip_decoder(at, &refused_) : zstd_decoder(at, &refused_);
        if (!stage) return problem();
        at = add(std::move(stage));
        if (!at->peek(16)) return problem();
    } else if (const known_kind *kind = refused_kind(first, !encoding_.empty())) {
        refused_ = status::bad_input(std::string("this is ") + kind->what);
        return problem();
    }
    decode_stage *text = text_decoder(at);
    if (!text) return problem();
    // Only bytes read as they are can fail to be UTF-8: a decoder writes it.
    const bool as_they_are = text == at;
    // Bytes that must be decoded are, on a thread of their own: only for a
    // regular file, whose reads always return (a stream's may wait for
    // ever, and the thread must be joined).
    decode_stage *decoded = plain_ || !positional_ ? text : add(read_ahead(text));
    add(text_check(decoded, as_they_are, plain_ ? std::string() : form_));
    // A regular file is checked now, before the tool writes anything; a
    // stream as its bytes come.
    if (positional_) last_->peek(checked_bytes);
    return problem();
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
    return gzip_version() + ", " + zstd_version() + ", UTF-16 with a byte-order mark, " + iconv_version();
}

}  // namespace cli
