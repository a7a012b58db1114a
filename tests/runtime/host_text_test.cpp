// The runtime's UTF-8 conversion, whose fast paths the LIKE tests lean
// on, against a byte-at-a-time decoder written here.

#include "recorder/recorder.h"
#include "runtime/services.h"
#include "runtime/utf8.h"
#include "tests/support/page_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

// Straightforward decoding: valid sequences to code points, every byte
// that does not start one to U+FFFD.
std::u16string slow_units(const std::string &text) {
    std::u16string out;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        size_t length = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3
                      : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
        uint32_t cp = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        bool ok = length > 0 && i + length <= n;
        for (size_t k = 1; ok && k < length; k++) {
            ok = (p[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && cp >= minimum[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!ok) {
            out += u'\uFFFD';
            i++;
            continue;
        }
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += length;
    }
    return out;
}

TEST(HostText, AgreesWithSlowDecoderOnRandomTexts) {
    std::mt19937 random(5);
    const std::string pieces[] = {"a", "bcdefghijklmnopq", " ", "\xC3\xA9", "\xE4\xB8\xAD",
                                  "\xF0\x9F\x98\x80", "\xFF", "\xC3", "\xED\xA0\x80", "\xC0\xAF",
                                  "\xF4\x90\x80\x80", "\x80"};
    for (int trial = 0; trial < 3000; trial++) {
        std::string text;
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; i++) text += pieces[random() % std::size(pieces)];
        const std::u16string want = slow_units(text);
        const int32_t n = static_cast<int32_t>(text.size());
        ASSERT_EQ(recorder::utf8_unit_count(text.data(), n), static_cast<int32_t>(want.size())) << trial;
        // The service's count is a bound the module sizes its buffer from:
        // never below the units, and a buffer of that size takes them all.
        const int32_t bound = rzh_service_host_text_length(text.data(), n);
        ASSERT_GE(bound, static_cast<int32_t>(want.size())) << trial;
        std::u16string sized(static_cast<size_t>(bound) + 1, u'#');
        ASSERT_EQ(rzh_service_host_text_widen(text.data(), 0, n, reinterpret_cast<uint16_t *>(sized.data()),
                                              bound + 1, 0),
                  static_cast<int32_t>(want.size())) << trial;
        ASSERT_EQ(sized.substr(0, want.size()), want) << trial;
        ASSERT_EQ(recorder::to_units(text), want) << trial;
        // A smaller capacity writes a prefix and never half a surrogate pair.
        const int32_t capacity = static_cast<int32_t>(random() % (want.size() + 1));
        std::u16string cut(static_cast<size_t>(capacity) + 8, u'#');
        const int32_t written =
            recorder::utf8_to_units(text.data(), n, reinterpret_cast<uint16_t *>(cut.data()), capacity);
        ASSERT_LE(written, capacity);
        ASSERT_GE(written, capacity - 1);
        ASSERT_EQ(cut.substr(0, static_cast<size_t>(written)), want.substr(0, static_cast<size_t>(written)));
        ASSERT_EQ(cut[static_cast<size_t>(capacity)], u'#') << "wrote past the capacity";
    }
}

// The one decoder under both policies at the edges of every sequence
// length: the last overlong and the first valid form, the surrogates'
// edges, U+10FFFF and past it, and texts that stop inside a character
// (valid so far, which the reporting policy tells from invalid, or not).
TEST(Utf8Decoder, EdgesUnderBothPolicies) {
    using rzh::utf8::invalid;
    static const struct {
        const char *bytes;
        uint32_t code_point;            // 0 where the bytes are no character
        int32_t reported;               // bytes under invalid::report
    } cases[] = {
        {"\x7F", 0x7F, 1},
        {"\xC1\xBF", 0, 0},           // overlong U+007F
        {"\xC2\x80", 0x80, 2},
        {"\xDF\xBF", 0x7FF, 2},
        {"\xE0\x9F\xBF", 0, 0},       // overlong U+07FF
        {"\xE0\xA0\x80", 0x800, 3},
        {"\xED\x9F\xBF", 0xD7FF, 3},
        {"\xED\xA0\x80", 0, 0},       // U+D800
        {"\xED\xBF\xBF", 0, 0},       // U+DFFF
        {"\xEE\x80\x80", 0xE000, 3},
        {"\xEF\xBF\xBF", 0xFFFF, 3},
        {"\xF0\x8F\xBF\xBF", 0, 0},   // overlong U+FFFF
        {"\xF0\x90\x80\x80", 0x10000, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xF4\x90\x80\x80", 0, 0},   // past U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0},
        {"\xFF", 0, 0},
        {"\x80", 0, 0},                // a continuation byte alone
        {"\xC3\x28", 0, 0},            // the second byte is no continuation
        {"\xE2\x82\x28", 0, 0},
        {"\xC3", 0, -1},               // cut, valid so far
        {"\xE2\x82", 0, -1},
        {"\xF0\x9F\x98", 0, -1},
        {"\xE0\x80", 0, 0},            // cut, but overlong already
        {"\xED\xA0", 0, 0},            // cut, but a surrogate already
        {"\xF4\x90", 0, 0},            // cut, but past U+10FFFF already
    };
    for (const auto &c : cases) {
        const auto *p = reinterpret_cast<const unsigned char *>(c.bytes);
        const unsigned char *end = p + std::strlen(c.bytes);
        const rzh::utf8::decoded replaced = rzh::utf8::decode(p, end);
        const bool character = c.reported > 0;
        EXPECT_EQ(replaced.code_point, character ? c.code_point : rzh::utf8::replacement) << c.bytes;
        EXPECT_EQ(replaced.bytes, character ? c.reported : 1) << c.bytes;
        const rzh::utf8::decoded reported = rzh::utf8::decode<invalid::report>(p, end);
        EXPECT_EQ(reported.bytes, c.reported) << c.bytes;
        if (character) {
            EXPECT_EQ(reported.code_point, c.code_point) << c.bytes;
        }
    }
}

// Every scalar value encodes to the bytes the decoder takes back whole,
// in as many bytes as its range calls for.
TEST(Utf8Decoder, EncodesEveryScalarValueAsItDecodes) {
    int failures = 0;
    for (uint32_t c = 0; c <= 0x10FFFF && failures < 5; c++) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        char bytes[4];
        const int32_t length = rzh::utf8::encode(c, bytes);
        const int32_t expected = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        const auto *p = reinterpret_cast<const unsigned char *>(bytes);
        const rzh::utf8::decoded d = rzh::utf8::decode<rzh::utf8::invalid::report>(p, p + length);
        if (length != expected || d.bytes != length || d.code_point != c) {
            ADD_FAILURE() << "U+" << std::hex << c << ": " << std::dec << length << " bytes, decoded "
                          << d.bytes << " as U+" << std::hex << d.code_point;
            failures++;
        }
    }
}

// One readable page between two that are not: a text placed against either
// edge faults if the conversion reads a byte outside it.
class guarded_page {
public:
    guarded_page() : pages_(3) {
        ready_ = pages_.ready() && pages_.protect(0, page_guard::none) &&
                 pages_.protect(2, page_guard::none);
    }
    bool ready() const { return ready_; }
    // Copies text so that it ends where the unreadable page begins (at_end)
    // or starts where the unreadable page before it ends.
    const char *place(const std::string &text, bool at_end) {
        char *to = at_end ? pages_.page(2) - text.size() : pages_.page(1);
        std::memcpy(to, text.data(), text.size());
        return to;
    }

private:
    page_guard pages_;
    bool ready_ = false;
};

// Converts text[0..n) with the given capacity into a buffer with room to
// spare, through the runtime's conversion and through the widening service
// (whose short texts take a path of their own): "" when each gives a
// prefix of want (all of it when it fits, never half a pair) and writes
// nothing past the capacity, else what went wrong.
std::string conversion_fault(const char *text, int32_t n, const std::u16string &want,
                             int32_t capacity) {
    for (const bool service : {false, true}) {
        std::u16string units(static_cast<size_t>(capacity) + 9, u'#');
        auto *into = reinterpret_cast<uint16_t *>(units.data());
        const int32_t written = service ? rzh_service_host_text_widen(text, 0, n, into, capacity, 0)
                                        : recorder::utf8_to_units(text, n, into, capacity);
        const std::string by = service ? " (service)" : "";
        const int32_t whole = static_cast<int32_t>(want.size());
        const int32_t expected = std::min(whole, capacity);
        if (written > expected || written < expected - 1) return "wrote " + std::to_string(written) + by;
        if (units.compare(0, static_cast<size_t>(written), want, 0, static_cast<size_t>(written)) != 0)
            return "wrong units" + by;
        if (units[static_cast<size_t>(capacity)] != u'#') return "wrote past the capacity" + by;
    }
    return "";
}

// Each length from 0 to past two AVX2 blocks, each position of a byte
// outside ASCII (and none), against both edges of the readable page, with
// every set of conversion kernels this CPU runs: the count, and the units
// with room for the bytes, for the units exactly, and for one unit less.
TEST(HostText, EveryLengthAndNonAsciiPositionBesideAnUnreadablePage) {
    guarded_page page;
    ASSERT_TRUE(page.ready());
    const std::string outside[] = {"\xC3\xA9", "\x80", "\xE4\xB8\xAD", "\xFF"};
    const std::vector<std::string> kernel_sets = recorder::text_kernel_names();
    for (const std::string &kernels : kernel_sets) {
        ASSERT_TRUE(recorder::use_text_kernels(kernels));
        int failures = 0;
        for (size_t length = 0; length <= 80; length++) {
            for (size_t position = 0; position <= length; position++) {
                for (const std::string &odd : outside) {
                    std::string text;
                    for (size_t i = 0; i < length; i++) text += static_cast<char>('!' + (i * 7) % 90);
                    if (position < length) text.replace(position, odd.size(), odd);
                    text.resize(length);     // a sequence cut by the end stays cut
                    const std::u16string want = slow_units(text);
                    const int32_t n = static_cast<int32_t>(length);
                    const int32_t units = static_cast<int32_t>(want.size());
                    for (bool at_end : {true, false}) {
                        const char *placed = page.place(text, at_end);
                        std::string fault;
                        if (recorder::utf8_unit_count(placed, n) != units) fault = "count";
                        for (int32_t capacity : {n + 1, units, units - 1})
                            if (fault.empty() && capacity >= 0)
                                fault = conversion_fault(placed, n, want, capacity);
                        if (!fault.empty() && failures++ < 5)
                            ADD_FAILURE() << kernels << ": length " << length << ", position "
                                          << position << ", byte 0x" << std::hex
                                          << (static_cast<unsigned>(odd[0]) & 0xFF) << std::dec
                                          << (at_end ? " at the end" : " at the start")
                                          << " of the page: " << fault;
                    }
                }
            }
        }
        EXPECT_EQ(failures, 0) << kernels;
    }
    recorder::use_text_kernels(kernel_sets.back());   // the start-up choice again
}

// The upper-casing service changes 'a' to 'z' only: each of the 256 bytes
// alone (the one byte sounds-like asks for), and all of them in one text,
// with the bytes around it untouched.
TEST(HostText, UpcaseChangesLowerCaseAsciiLettersOnly) {
    auto expected = [](int b) { return b >= 'a' && b <= 'z' ? b - 32 : b; };
    std::string all;
    for (int b = 0; b < 256; b++) {
        char bytes[3] = {'a', static_cast<char>(b), 'a'};
        EXPECT_EQ(rzh_service_host_upcase(bytes + 1, 1), 0);
        EXPECT_EQ(static_cast<unsigned char>(bytes[1]), expected(b)) << b;
        EXPECT_EQ(bytes[0], 'a');
        EXPECT_EQ(bytes[2], 'a');
        all += static_cast<char>(b);
    }
    std::string text = "q" + all + "q";
    rzh_service_host_upcase(text.data() + 1, 256);
    for (int b = 0; b < 256; b++) EXPECT_EQ(static_cast<unsigned char>(text[1 + b]), expected(b)) << b;
    EXPECT_EQ(text.front(), 'q');
    EXPECT_EQ(text.back(), 'q');
    rzh_service_host_upcase(text.data(), 0);
    EXPECT_EQ(text.front(), 'q');
}

TEST(HostText, NegativeLengthIsEmpty) {
    uint16_t units[4] = {7, 7, 7, 7};
    EXPECT_EQ(recorder::utf8_unit_count("abc", -3), 0);
    EXPECT_EQ(recorder::utf8_to_units("abc", -3, units, 4), 0);
    EXPECT_EQ(units[0], 7);
}

}  // namespace
