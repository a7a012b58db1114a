// The bytes of an input file turned into the UTF-8 text the CSV reader
// reads. The file's first bytes say what it is:
//
//   1F 8B           gzip, inflated by ISA-L, or zlib in a build without it
//                   (members one after another, as concatenated .gz files
//                   and parallel compressors write them)
//   28 B5 2F FD     zstd, through libzstd (frames one after another)
//   FF FE, FE FF    UTF-16 with its byte-order mark, little or big endian,
//                   turned into UTF-8 here (the mark dropped)
//   anything else   UTF-8 text, read as it is
//
// and what a compressed file holds is looked at the same way (a gzip file
// of UTF-16 text is read). With an encoding named (--encoding), iconv
// turns the text from it. Other known kinds (xz, bzip2, zip, executables,
// images, UTF-32, ...) are refused by name, and so is text whose first
// 64 KiB holds a NUL byte (binary) or, with no encoding named, bytes that
// are not UTF-8: the message says what the file seems to be and what to
// give, and no such byte reaches the output.
//
// A library this build lacks (zlib and ISA-L, libzstd, iconv) makes its kind an
// error that names the library, never bytes read as if they were text.
#pragma once

#include "cli/status.h"

#include <memory>
#include <string>

namespace cli {

class decode_stage;

class decoded_input {
public:
    // Bytes checked for NUL bytes and, with no encoding named, for UTF-8.
    static constexpr size_t checked_bytes = size_t{64} << 10;

    // Reads fd: with positional reads from offset 0 (a regular file, which
    // the parallel filter reads again by offset), else as a stream.
    // encoding: empty, or the name given to --encoding.
    decoded_input(int fd, bool positional, std::string encoding);
    ~decoded_input();
    decoded_input(const decoded_input &) = delete;
    decoded_input &operator=(const decoded_input &) = delete;

    // Looks at the first bytes and sets up the decoding: ok, or why the
    // input is refused (bad_input: what it is, an encoding unknown, a
    // library this build lacks, bad bytes in a regular file's checked
    // start) or a read failed (failed, the system's reason).
    status start();

    // Up to size bytes of text; 0 at the end; -1 on a failed read or bad
    // data, problem() says why. Never 0 before the end.
    long long read(char *to, size_t size);

    // Why start or read failed, as start says; ok otherwise.
    const status &problem() const;

    // The file's bytes are the text itself: offsets in the text are
    // offsets in the file.
    bool plain() const { return plain_; }

    // What start found, for messages: "UTF-8 text", "gzip-compressed", ...
    const std::string &form() const { return form_; }

    // Bytes of the file read so far (for progress on a compressed file).
    long long file_bytes() const;

    // Reads and drops count bytes of text; false when read() fails or
    // the text ends first.
    bool skip(long long count);

private:
    int fd_;
    bool positional_;
    std::string encoding_;
    status refused_;                    // by start, before any stage failed
    std::string form_;
    bool plain_ = true;
    decode_stage *add(std::unique_ptr<decode_stage> stage);
    decode_stage *text_decoder(decode_stage *at);

    std::unique_ptr<decode_stage> raw_;   // the file's bytes
    std::unique_ptr<decode_stage> owned_[4];   // decompressor, text decoder, read-ahead, check
    decode_stage *last_ = nullptr;        // the end of the chain, which read() reads
};

// Which decoders this build has, for --version: "gzip (ISA-L 2.30), zstd (libzstd 1.5.4), ...".
std::string decoder_versions();

}  // namespace cli
