// The command-line tool's Unicode mappings and input decoders, called
// directly: each mapping on the cases where a simple one goes wrong, and
// each decoder on real compressed and encoded bytes read back whole, in
// small reads and large, with the errors a damaged file must get.

#include "cli/input_decode.h"
#include "cli/os.h"
#include "cli/unicode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#ifdef RURAZIZ_HAVE_ZLIB
#include <zlib.h>
#endif
#ifdef RURAZIZ_HAVE_ZSTD
#include <zstd.h>
#endif
#ifdef RURAZIZ_HAVE_ICONV
#include <iconv.h>
#endif

namespace {

using cli::unicode::mapping;

#ifdef RURAZIZ_HAVE_ICU
std::string mapped(mapping how, const std::string &text) {
    std::string out = "left over";
    EXPECT_TRUE(cli::unicode::map(how, text, &out));
    return out;
}

TEST(UnicodeMapping, FullMappingsAndDecompositions) {
    static const struct {
        mapping how;
        const char *text, *expected;
    } cases[] = {
        {mapping::lower, "\xC3\x89TAT Nu\xC3\x91" "EZ", "\xC3\xA9tat nu\xC3\xB1" "ez"},
        {mapping::upper, "stra\xC3\x9F" "e", "STRASSE"},                   // one letter to two
        {mapping::upper, "\xC5\x89", "\xCA\xBCN"},                         // U+0149 to U+02BC N
        {mapping::fold, "Stra\xC3\x9F" "e", "strasse"},
        {mapping::fold, "STRASSE", "strasse"},
        {mapping::lower, "\xCE\xA3\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x82"},   // final sigma
        {mapping::lower, "\xE2\x84\xAA", "k"},                             // KELVIN SIGN
        {mapping::unaccent, "Nu\xC3\xB1" "ez", "Nunez"},
        {mapping::unaccent, "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e", "Creme brulee"},
        {mapping::unaccent, "Nun\xCC\x83" "ez", "Nunez"},                  // already decomposed
        {mapping::unaccent, "\xE2\x84\xAB", "A"},                          // ANGSTROM SIGN
        {mapping::unaccent, "\xE1\xBA\xA0\xCC\x81", "A"},                 // two marks
        {mapping::unaccent, "\xED\x95\x9C\xEA\xB5\xAD", "\xED\x95\x9C\xEA\xB5\xAD"},   // Hangul comes back whole
        {mapping::unaccent, "\xC3\xB8 \xC5\x82", "\xC3\xB8 \xC5\x82"},     // no decomposition: kept
        // Bytes that are no character stay as they are, around mapped text.
        {mapping::lower, "\xC3\x89\xFF" "A\xC3", "\xC3\xA9\xFF" "a\xC3"},
        {mapping::unaccent, "e\xCC\x81\xFF\xC3\xA9", "e\xFF" "e"},
        {mapping::upper, "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mapped(c.how, c.text), c.expected) << "mapping " << static_cast<int>(c.how) << " of " << c.text;
}

// ASCII takes a short path; it must give what ICU gives, which every
// character is checked against here by putting it beside a non-ASCII one.
TEST(UnicodeMapping, AsciiPathAgreesWithTheLibrary) {
    for (const mapping how : {mapping::lower, mapping::upper, mapping::fold, mapping::unaccent}) {
        const std::string tail = mapped(how, "\xC3\xA9");
        for (int c = 1; c < 128; c++) {
            const std::string one(1, static_cast<char>(c));
            EXPECT_EQ(mapped(how, one) + tail, mapped(how, one + "\xC3\xA9")) << "byte " << c;
        }
    }
}

TEST(UnicodeMapping, TextsThatGrowAndLongTexts) {
    std::string dotted, sharp;
    for (int i = 0; i < 3000; i++) dotted += "\xCE\x90";   // folds to three characters of six bytes
    for (int i = 0; i < 3000; i++) sharp += "\xC3\x9F";
    std::string folded, plain;
    for (int i = 0; i < 3000; i++) folded += "\xCE\xB9\xCC\x88\xCC\x81";
    for (int i = 0; i < 3000; i++) plain += "\xCE\xB9";
    EXPECT_EQ(mapped(mapping::fold, dotted), folded);
    EXPECT_EQ(mapped(mapping::upper, sharp), std::string(6000, 'S'));
    EXPECT_EQ(mapped(mapping::unaccent, dotted), plain);
}
#else
TEST(UnicodeMapping, RefusedWithoutTheLibrary) {
    std::string out;
    EXPECT_FALSE(cli::unicode::available());
    EXPECT_FALSE(cli::unicode::map(mapping::lower, "A", &out));
    EXPECT_NE(std::string(cli::unicode::missing()).find("libicu-dev"), std::string::npos);
}
#endif

// ---- Input decoding -------------------------------------------------------

class Decoding : public testing::Test {
protected:
    // A name of this test's own: ctest runs the tests as processes side by
    // side, and a shared name let one overwrite another's input.
    std::string path(const std::string &name) {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        return (std::filesystem::temp_directory_path() /
                ("ruraziz_decode_" + test + "_" + std::to_string(unique_) + "_" + name)).string();
    }
    const unsigned unique_ = std::random_device{}();
    void write(const std::string &file, const std::string &bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
        written_.push_back(file);
    }
    void TearDown() override {
        for (const std::string &f : written_) std::remove(f.c_str());
    }

    struct result {
        bool ok;
        std::string text, message, form;
    };
    // The whole decoded text of bytes, read chunk bytes at a time.
    result decode(const std::string &bytes, size_t chunk = 65536, bool positional = true, const std::string &encoding = "") {
        const std::string file = path("input");
        write(file, bytes);
        const int fd = cli::os::open_input(file);
        EXPECT_GE(fd, 0);
        cli::decoded_input in(fd, positional, encoding);
        result r{in.start().ok(), "", "", in.form()};
        std::string buffer(chunk, '\0');
        for (long long n; r.ok && (n = in.read(buffer.data(), chunk)) != 0;) {
            if (n < 0) {
                r.ok = false;
                break;
            }
            r.text.append(buffer.data(), static_cast<size_t>(n));
        }
        r.message = in.problem().message();
        cli::os::close(fd);
        return r;
    }

    std::vector<std::string> written_;
};

// A CSV text with characters outside ASCII, long enough to span many reads.
std::string sample_text() {
    std::string text = "id,name,city\n";
    for (int i = 0; i < 20000; i++)
        text += std::to_string(i) + ",Nu\xC3\xB1" "ez " + std::to_string(i * 7) + ",S\xC3\xA3o Paulo \xF0\x9D\x84\x9E\n";
    return text;
}

TEST_F(Decoding, Utf8ReadAsItIsInAnyReadSize) {
    const std::string text = sample_text();
    for (const size_t chunk : {size_t{1}, size_t{3}, size_t{4096}, size_t{1} << 20})
        for (const bool positional : {true, false}) {
            const result r = decode(text, chunk, positional);
            ASSERT_TRUE(r.ok) << r.message;
            EXPECT_EQ(r.text, text) << "chunk " << chunk;
            EXPECT_EQ(r.form, "UTF-8 text");
        }
    const result empty = decode("");
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.text, "");
}

// The first and last character of each sequence length and around the
// surrogates pass the check whole, however the reads cut them.
TEST_F(Decoding, Utf8EdgeCharactersPass) {
    const std::string text = "id\n\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"
                             "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\n";
    for (const size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{4096}})
        for (const bool positional : {true, false}) {
            const result r = decode(text, chunk, positional);
            ASSERT_TRUE(r.ok) << r.message;
            EXPECT_EQ(r.text, text) << "chunk " << chunk;
        }
}

std::string utf16(const std::string &utf8, bool big_endian, bool mark) {
    std::u16string units = mark ? u"\uFEFF" : u"";
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t cp = length == 1 ? c : c & (0x3F >> (length - 1));
        for (int k = 1; k < length; k++) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<size_t>(length);
        if (cp >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(cp);
        }
    }
    std::string bytes;
    for (const char16_t u : units) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        bytes += big_endian ? high : low;
        bytes += big_endian ? low : high;
    }
    return bytes;
}

TEST_F(Decoding, Utf16WithItsMark) {
    const std::string text = sample_text();
    for (const bool big : {false, true})
        for (const size_t chunk : {size_t{1}, size_t{65536}}) {
            const result r = decode(utf16(text, big, true), chunk);
            ASSERT_TRUE(r.ok) << r.message;
            EXPECT_EQ(r.text, text);
            EXPECT_EQ(r.form, big ? "UTF-16BE text" : "UTF-16LE text");
        }
    // An unpaired surrogate and half a unit at the end are errors, not
    // replaced characters.
    std::string lone = utf16("a,b\n", false, true);
    lone += std::string("\x00\xD8" "a\x00", 4);
    EXPECT_NE(decode(lone).message.find("unpaired surrogate"), std::string::npos);
    EXPECT_NE(decode(utf16("a,b\n", false, true) + "a").message.find("ends inside a character"), std::string::npos);
    // Without its mark, UTF-16 is NUL bytes, with a hint.
    const result bare = decode(utf16("name,city\nAnn,Oslo\n", false, false));
    EXPECT_FALSE(bare.ok);
    EXPECT_NE(bare.message.find("--encoding UTF-16LE"), std::string::npos) << bare.message;
}

#ifdef RURAZIZ_HAVE_ICONV
// Whether this system's iconv converts from name: an AArch64 sysroot run
// under qemu has none of the C library's conversion modules.
bool system_converts(const char *name) {
    const iconv_t cd = iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

TEST_F(Decoding, NamedEncodingThroughIconv) {
    if (system_converts("ISO-8859-1")) {
        const result latin = decode("name\nNu\xF1" "ez\n\xC9" "lodie\n", 1, true, "ISO-8859-1");
        ASSERT_TRUE(latin.ok) << latin.message;
        EXPECT_EQ(latin.text, "name\nNu\xC3\xB1" "ez\n\xC3\x89lodie\n");
    }
    if (system_converts("UTF-16BE")) {
        const std::string text = sample_text();
        const result big = decode(utf16(text, true, false), 4096, false, "UTF-16BE");
        ASSERT_TRUE(big.ok) << big.message;
        EXPECT_EQ(big.text, text);
    }
    EXPECT_NE(decode("a\n", 4096, true, "NO-SUCH-CODE").message.find("unknown encoding 'NO-SUCH-CODE'"), std::string::npos);
    const result bad = decode("a\nb\xFF\n", 4096, true, "UTF-8");
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.message.find("not valid UTF-8: byte 0xFF at byte 3"), std::string::npos) << bad.message;
}
#endif

TEST_F(Decoding, RefusedKindsSayWhatTheyAre) {
    static const struct {
        std::string bytes;
        const char *says;
        size_t bad_at;                  // where the fault is: a stream may have handed on what came before
    } cases[] = {
        {std::string("\xFD" "7zXZ\0\0\x04", 8), "xz-compressed", 0},
        {"BZh91AY&SY\x01\x02", "bzip2-compressed", 0},
        {"PK\x03\x04\x14\0\0\0", "zip archive", 0},
        {"\x7F" "ELF\x02\x01\x01", "executable", 0},
        {std::string("SQLite format 3\0\x10\0", 18), "SQLite database", 0},
        {std::string("\xFF\xFE\0\0a\0\0\0", 8), "UTF-32", 0},
        {std::string("id,name\n1,a\0b\n", 14), "NUL byte at byte 11 (line 2)", 11},
        {"id,name\n1,Nu\xF1" "ez\n", "not UTF-8 text: byte 0xF1 at byte 12 (line 2)", 12},
        {"id\n\xC3", "not UTF-8 text: byte 0xC3 at byte 3", 3},       // cut at the end
        {"id\n\xED\xA0\x80\n", "byte 0xED", 3},                   // a surrogate in UTF-8
        {"id\n\xE0\x9F\xBF\n", "not UTF-8 text: byte 0xE0 at byte 3", 3},   // overlong
        {"id\n\xF4\x90\x80\x80\n", "not UTF-8 text: byte 0xF4 at byte 3", 3}, // past U+10FFFF
        {"id\n\xE2\x82", "not UTF-8 text: byte 0xE2 at byte 3", 3},         // cut, valid so far
        {"id\n\xE0\x80", "not UTF-8 text: byte 0xE0 at byte 3", 3},         // cut, overlong already
        {"\x03\x91\x7F\x1B\x02\x05\xEE\x10", "byte 0x91 at byte 1 (line 1), no UTF-8, among control bytes: a binary file", 1},
    };
    for (const auto &c : cases)
        for (const size_t chunk : {size_t{1}, size_t{4096}})
            for (const bool positional : {true, false}) {
                const result r = decode(c.bytes, chunk, positional);
                EXPECT_FALSE(r.ok) << c.says;
                // A regular file is refused before the reader gets a byte.
                EXPECT_LE(r.text.size(), positional ? 0 : c.bad_at) << "bytes reached the reader: " << c.says;
                EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
            }
    // Text that merely begins like a magic number is read.
    EXPECT_TRUE(decode("BZh,PK\n1,2\n").ok);
    // Past the checked start, bytes are passed on as they are.
    std::string late(cli::decoded_input::checked_bytes + 10, 'a');
    late += "\xF1\n";
    for (const size_t chunk : {size_t{1}, size_t{4096}}) {
        const result r = decode(late, chunk, false);
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_TRUE(r.text == late);
    }
}

// What the tool's exit status rests on: bad data is bad input (2), a
// read the system refused a failed one (1), found at the start or in a
// later read, and on a regular file through the thread that reads ahead.
TEST_F(Decoding, FailuresTellBadDataFromAFailedRead) {
    std::string late_surrogate = utf16(sample_text(), false, true);
    ASSERT_GT(late_surrogate.size(), 2 * cli::decoded_input::checked_bytes);
    late_surrogate += std::string("\x00\xD8" "a\x00", 4);
    static const struct {
        std::string bytes;
        bool write_only;                // opened for writing, so every read fails
        cli::exit_code code;
        const char *says;
    } cases[] = {
        {std::string("\xFD" "7zXZ\0\0\x04", 8), false, cli::exit_bad_input, "xz-compressed"},
        {"id\n\xF1\n", false, cli::exit_bad_input, "not UTF-8 text"},
        {late_surrogate, false, cli::exit_bad_input, "unpaired surrogate"},
        {"id\n1\n", true, cli::exit_failed, ""},
    };
    for (const auto &c : cases)
        for (const bool positional : {true, false}) {
            const std::string file = path("input");
            write(file, c.bytes);
            const int fd = c.write_only ? cli::os::open_output(file) : cli::os::open_input(file);
            ASSERT_GE(fd, 0);
            cli::decoded_input in(fd, positional, "");
            bool failed = !in.start().ok();
            char buffer[4096];
            for (long long n = 1; !failed && n > 0;) failed = (n = in.read(buffer, sizeof buffer)) < 0;
            EXPECT_TRUE(failed) << c.says;
            EXPECT_EQ(in.problem().code(), c.code) << c.says << ": " << in.problem().message();
            EXPECT_NE(in.problem().message().find(c.says), std::string::npos) << in.problem().message();
            EXPECT_FALSE(in.problem().message().empty());
            cli::os::close(fd);
        }
}

#ifdef RURAZIZ_HAVE_ZLIB
std::string gzip(const std::string &text) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST_F(Decoding, Gzip) {
    const std::string text = sample_text();
    const std::string packed = gzip(text);
    for (const size_t chunk : {size_t{1}, size_t{1} << 20})
        for (const bool positional : {true, false}) {
            const result r = decode(packed, chunk, positional);
            ASSERT_TRUE(r.ok) << r.message;
            EXPECT_EQ(r.text, text);
            EXPECT_EQ(r.form, "gzip-compressed text");
        }
    const result two = decode(gzip("a\n1\n") + gzip("2\n"));
    EXPECT_EQ(two.text, "a\n1\n2\n") << two.message;
    const result inner = decode(gzip(utf16(text, false, true)));
    EXPECT_EQ(inner.text, text) << inner.message;
    EXPECT_EQ(inner.form, "gzip-compressed text in UTF-16LE");
    EXPECT_NE(decode(packed.substr(0, packed.size() / 2)).message.find("ends early"), std::string::npos);
    std::string damaged = packed;
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
    damaged[damaged.size() / 2 + 1] = static_cast<char>(damaged[damaged.size() / 2 + 1] ^ 0x55);
    const result broken = decode(damaged);
    EXPECT_FALSE(broken.ok);
    EXPECT_NE(broken.message.find("gzip"), std::string::npos) << broken.message;
    EXPECT_NE(decode(gzip("a\n") + "junk").message.find("data after the end of the gzip stream"), std::string::npos);
    EXPECT_NE(decode(gzip(std::string("a\n\0\0", 4))).message.find("gzip-compressed text holding a NUL byte"),
              std::string::npos);
    EXPECT_NE(decode(gzip("\x7F" "ELF\x02\x01")).message.find("executable"), std::string::npos);
}

// Many members, whose boundaries fall anywhere in the decoder's input
// buffer (and across its refills), and the members' trailers checked.
TEST_F(Decoding, GzipMembersAndTrailers) {
    std::string text, packed;
    uint32_t state = 12345;
    for (int member = 0; member < 1000; member++) {
        std::string part;
        const int lines = 1 + member % 97;
        for (int line = 0; line < lines; line++) {
            for (int k = 0; k < 24; k++) {
                state = state * 1103515245 + 12345;
                part += "0123456789abcdef"[state >> 28];
            }
            part += '\n';
        }
        text += part;
        packed += gzip(part);
    }
    ASSERT_GT(packed.size(), size_t{600} << 10);   // beyond two fills of the input buffer
    for (const bool positional : {true, false}) {
        const result r = decode(packed, 4096, positional);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_TRUE(r.text == text);
    }
    const std::string one = gzip(sample_text());
    static const struct {
        size_t from_end;                // the byte changed, counted from the end
        const char *what;
    } trailers[] = {{8, "the CRC"}, {5, "the CRC"}, {4, "the length"}, {1, "the length"}};
    for (const auto &t : trailers) {
        std::string damaged = one + one;    // the damage in the last member, after a good one
        damaged[damaged.size() - t.from_end] = static_cast<char>(damaged[damaged.size() - t.from_end] ^ 0x01);
        const result r = decode(damaged);
        EXPECT_FALSE(r.ok) << t.what;
        EXPECT_NE(r.message.find("corrupt gzip data"), std::string::npos) << t.what << ": " << r.message;
    }
}
#endif

#ifdef RURAZIZ_HAVE_ZSTD
std::string zstd(const std::string &text) {
    std::string out(ZSTD_compressBound(text.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
    return out;
}

TEST_F(Decoding, Zstd) {
    const std::string text = sample_text();
    const std::string packed = zstd(text);
    for (const size_t chunk : {size_t{1}, size_t{1} << 20}) {
        const result r = decode(packed, chunk, chunk == 1);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.text, text);
        EXPECT_EQ(r.form, "zstd-compressed text");
    }
    EXPECT_EQ(decode(zstd("a\n1\n") + zstd("2\n")).text, "a\n1\n2\n");
    EXPECT_NE(decode(packed.substr(0, packed.size() - 7)).message.find("ends early"), std::string::npos);
    EXPECT_NE(decode(zstd("a\n") + "junk").message.find("corrupt zstd data"), std::string::npos);
}

// A skippable frame (some compressors write one first, with their index)
// holds no text, wherever it is: the first bytes of the file included.
std::string skippable_frame(uint8_t variant, const std::string &content) {
    std::string frame = {static_cast<char>(0x50 | variant), '\x2A', '\x4D', '\x18'};
    for (int shift = 0; shift < 32; shift += 8) frame += static_cast<char>(content.size() >> shift);
    return frame + content;
}

TEST_F(Decoding, ZstdSkippableFramesAnywhere) {
    const std::string skip = skippable_frame(0, std::string("\0\0\0\x13", 4)), other = skippable_frame(15, "index");
    for (const std::string &file : {skip + zstd("a\n1\n") + zstd("2\n"), zstd("a\n1\n") + other + zstd("2\n"),
                                    other + skip + zstd("a\n1\n2\n") + skip}) {
        for (const size_t chunk : {size_t{1}, size_t{1} << 20}) {
            const result r = decode(file, chunk, chunk == 1);
            ASSERT_TRUE(r.ok) << r.message;
            EXPECT_EQ(r.text, "a\n1\n2\n");
            EXPECT_EQ(r.form, "zstd-compressed text");
        }
    }
}
#endif

}  // namespace
