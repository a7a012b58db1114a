// ruraziz-host filter on compressed and encoded files, made by the real
// gzip and zstd programs where they are installed: the same rows as from
// the plain file with any number of jobs, and a clear refusal, with
// nothing on standard output, for what it does not read.

#include "tests/tool/tool_fixture.h"

#include <sstream>
#ifndef _WIN32
#include <iconv.h>
#endif

namespace {

// What this build has, as --version says, and files made by real programs.
class Input : public Tool {
protected:
    void SetUp() override {
        Tool::SetUp();
        version = run({"--version"}).out;
    }
    bool has(const char *what) const { return version.find(what) != std::string::npos; }
    // Compresses file with a real program (gzip -c, zstd -q -c, ...); the
    // compressed file's path, or "" when the program is not installed.
    std::string compress(const std::string &command, const std::string &file, const std::string &suffix) {
#ifdef _WIN32
        (void)command;
        (void)file;
        (void)suffix;
        return "";
#else
        std::vector<std::string> words;
        std::istringstream split(command);
        for (std::string word; split >> word;) words.push_back(word);
        const std::vector<std::string> args(words.begin() + 1, words.end());
        if (testing_support::run_child(words[0], args, {file, file + suffix, "/dev/null"}) != 0) return "";
        return file + suffix;
#endif
    }
    run_result filter(const std::vector<std::string> &options, const std::string &file) {
        std::vector<std::string> args{"filter"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(file);
        return run(args);
    }

    std::string version;
};

// Rows with characters outside ASCII, quoted fields with line breaks and
// doubled quotes, enough of them for many blocks of a parallel run.
std::string people(int rows) {
    std::string csv = "id,name,city,age\n";
    static const char *const names[] = {("Nu\xC3\xB1" "ez"), "\"Smith, Ann\"", "\"Lee \"\"Jr\"\"\"", "\xC3\x89lodie", "Ghosh"};
    static const char *const cities[] = {"San Jose", "\"Santa\nFe\"", "M\xC3\xA1laga", "Boston"};
    for (int i = 0; i < rows; i++)
        csv += std::to_string(i) + "," + names[i % 5] + "," + cities[i % 4] + "," + std::to_string(i % 90) + "\n";
    return csv;
}

const std::vector<std::string> where{"--where", "age > 60 and city like 'San%' or name like '%\xC3\xB1%'"};

TEST_F(Input, CompressedFilesGiveThePlainFilesRowsWithAnyJobs) {
    const std::string plain = write("people.csv", people(60000));
    const auto expected = filter({"--jobs", "1", where[0], where[1]}, plain);
    ASSERT_EQ(expected.status, 0) << expected.err;
    static const struct {
        const char *command, *suffix, *feature, *missing;
    } kinds[] = {{"gzip -c", ".gz", "input: gzip (", "built without zlib"},
                 {"gzip -1 -c", ".1.gz", "input: gzip (", "built without zlib"},
                 {"zstd -q -c", ".zst", "zstd (libzstd", "built without libzstd"}};
    int compared = 0;
    for (const auto &kind : kinds) {
        const std::string packed = compress(kind.command, plain, kind.suffix);
        if (packed.empty()) continue;
        for (const char *jobs : {"1", "4"}) {
            const auto got = filter({"--jobs", jobs, where[0], where[1]}, packed);
            if (!has(kind.feature)) {
                EXPECT_EQ(got.status, 2);
                EXPECT_NE(got.err.find(kind.missing), std::string::npos) << got.err;
                EXPECT_EQ(got.out, "");
                continue;
            }
            EXPECT_EQ(got.status, 0) << kind.command << ": " << got.err;
            EXPECT_TRUE(got.out == expected.out) << kind.command << " with --jobs " << jobs;
            compared++;
        }
        // On standard input too (one job, reading on from where it stands).
        if (has(kind.feature)) {
            const auto piped = run({"filter", where[0], where[1]}, read(packed));
            EXPECT_TRUE(piped.out == expected.out) << kind.command << " on standard input: " << piped.err;
        }
    }
    if (compared == 0) GTEST_SKIP() << "no gzip or zstd program, or a build without their libraries";
}

TEST_F(Input, ConcatenatedAndDamagedGzip) {
    if (!has("input: gzip (")) GTEST_SKIP() << "built without zlib";
    const std::string first = compress("gzip -c", write("a.csv", "id,name\n1,Ann\n"), ".gz");
    const std::string second = compress("gzip -c", write("b.csv", "2,Bo\n"), ".gz");
    if (first.empty()) GTEST_SKIP() << "no gzip program";
    const std::string both = write("both.csv.gz", read(first) + read(second));
    const auto joined = filter({"--where", "id > 0"}, both);
    EXPECT_EQ(joined.out, "id,name\n1,Ann\n2,Bo\n") << joined.err;

    const std::string packed = read(compress("gzip -c", write("big.csv", people(20000)), ".gz"));
    const auto cut = filter({"--where", "id >= 0"}, write("cut.csv.gz", packed.substr(0, packed.size() - 100)));
    EXPECT_EQ(cut.status, 2);
    EXPECT_NE(cut.err.find("cut.csv.gz: the gzip stream ends early"), std::string::npos) << cut.err;
    const auto trailing = filter({"--where", "id >= 0"}, write("junk.csv.gz", read(first) + "junk"));
    EXPECT_EQ(trailing.status, 2);
    EXPECT_NE(trailing.err.find("data after the end of the gzip stream"), std::string::npos) << trailing.err;
}

// Whether this system's iconv (which the tool uses) converts from name: an
// AArch64 sysroot run under qemu has none of the C library's conversion
// modules.
bool system_converts(const char *name) {
#ifdef _WIN32
    (void)name;
    return false;
#else
    const iconv_t cd = iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
#endif
}

std::string utf16(const std::string &ascii_and_latin1_utf8, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (size_t i = 0; i < ascii_and_latin1_utf8.size(); i++) {
        unsigned c = static_cast<unsigned char>(ascii_and_latin1_utf8[i]);
        if (c >= 0xC0) c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(ascii_and_latin1_utf8[++i]) & 0x3F);
        const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
        out += big_endian ? high : low;
        out += big_endian ? low : high;
    }
    return out;
}

TEST_F(Input, Utf16WithAMarkAndNamedEncodings) {
    const std::string text = people(30000);
    const auto expected = filter({where[0], where[1]}, write("people.csv", text));
    for (const bool big : {false, true})
        for (const char *jobs : {"1", "4"}) {
            const auto got = filter({"--jobs", jobs, where[0], where[1]}, write("utf16.csv", utf16(text, big)));
            EXPECT_EQ(got.status, 0) << got.err;
            EXPECT_TRUE(got.out == expected.out) << (big ? "UTF-16BE" : "UTF-16LE") << " --jobs " << jobs;
        }
    const std::string latin1 = write("latin1.csv", "name,city\nNu\xF1" "ez,M\xE1laga\nSmith,Boston\n");
    const auto refused = filter({"--where", "city like 'M%'"}, latin1);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("not UTF-8 text: byte 0xF1 at byte 12 (line 2)"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--encoding latin1"), std::string::npos) << refused.err;
    if (!has("--encoding (iconv)")) return;
    if (system_converts("UTF-16BE")) {
        const auto big = filter({"--encoding", "UTF-16BE", "--where", where[1]}, write("utf16be.csv", utf16(text, true).substr(2)));
        EXPECT_TRUE(big.out == expected.out) << big.err;
    }
    if (system_converts("latin1")) {
        const auto named = filter({"--encoding", "latin1", "--where", "city like 'M%'"}, latin1);
        EXPECT_EQ(named.out, "name,city\nNu\xC3\xB1" "ez,M\xC3\xA1laga\n") << named.err;
    }
    const auto unknown = filter({"--encoding", "klingon", "--where", "x = 1"}, latin1);
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown encoding 'klingon'"), std::string::npos) << unknown.err;
}

TEST_F(Input, BinaryAndOtherFilesAreRefusedByName) {
    static const struct {
        std::string bytes;
        const char *says;
    } cases[] = {
        {std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0", 18), "an executable (ELF)"},
        {std::string("\xFD" "7zXZ\0\0\x04\xE6\xD6\xB4\x46", 12), "an xz-compressed file"},
        {"PK\x03\x04\x14\0\x06\0", "a zip archive"},
        {std::string("id,name\n1,\0\x01\x02\x03\n", 15), "holds a NUL byte at byte 10 (line 2): a binary file"},
        {std::string("i\0d\0,\0n\0a\0m\0e\0\n\0" "1\0,\0A\0n\0n\0\n\0", 26), "--encoding UTF-16LE"},
    };
    for (const auto &c : cases) {
        const std::string output = write("out.csv", "kept\n");
        const auto got = filter({"--where", "id = 1", "--output", output}, write("input.bin", c.bytes));
        EXPECT_EQ(got.status, 2) << c.says;
        EXPECT_EQ(got.out, "");
        EXPECT_NE(got.err.find("input.bin: "), std::string::npos) << got.err;
        EXPECT_NE(got.err.find(c.says), std::string::npos) << got.err;
        EXPECT_EQ(read(output), "kept\n") << "the output was touched for " << c.says;
    }
}

}  // namespace
