// The stages the chain (cli/input_decode.cpp) is made of, one file each.
// A stage for a library this build lacks is not made: its maker says why
// in *refused, naming the package that brings it.
#pragma once

#include "cli/decode/stage.h"

#include <atomic>
#include <memory>
#include <string>

namespace cli {

// file_stage.cpp: the file's bytes, by offset from 0 (a regular file) or
// as a stream.
class file_stage final : public decode_stage {
public:
    file_stage(int fd, bool positional) : decode_stage(nullptr), fd_(fd), positional_(positional) {}
    long long offset() const { return offset_.load(std::memory_order_relaxed); }

protected:
    long long produce(char *to, size_t size) override;

private:
    int fd_;
    bool positional_;
    std::atomic<long long> offset_{0};  // read by the progress line while a decoder thread reads
};

// file_stage.cpp: from read a few chunks ahead, on a thread of its own.
std::unique_ptr<decode_stage> read_ahead(decode_stage *from);

// gzip_stage.cpp and zstd_stage.cpp: the decompressed bytes.
std::unique_ptr<decode_stage> gzip_decoder(decode_stage *from, status *refused);
std::unique_ptr<decode_stage> zstd_decoder(decode_stage *from, status *refused);

// utf16_stage.cpp: UTF-16 after its byte-order mark, as UTF-8.
std::unique_ptr<decode_stage> utf16_decoder(decode_stage *from, bool big_endian);

// iconv_stage.cpp: text in the encoding named, as UTF-8; refused too
// when the system does not know the name.
std::unique_ptr<decode_stage> iconv_decoder(decode_stage *from, const std::string &encoding, status *refused);

// check_stage.cpp: from's first bytes checked for text (for UTF-8 too
// when utf8); form: what the file is, for messages ("gzip-compressed
// text"), empty for a plain file.
std::unique_ptr<decode_stage> text_check(decode_stage *from, bool utf8, std::string form);

// For --version: "gzip (zlib 1.2.13)", or what the build lacks ("no gzip
// (built without zlib1g-dev)").
std::string gzip_version();
std::string zstd_version();
std::string iconv_version();

}  // namespace cli
