// The reference host's UTF-8 conversion, whose fast paths the LIKE tests
// lean on, against a byte-at-a-time decoder written here.

#include "host/reference_host.h"

#include <gtest/gtest.h>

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
        ASSERT_EQ(refhost::utf8_unit_count(text.data(), n), static_cast<int32_t>(want.size())) << trial;
        ASSERT_EQ(refhost::to_units(text), want) << trial;
        // A smaller capacity writes a prefix and never half a surrogate pair.
        const int32_t capacity = static_cast<int32_t>(random() % (want.size() + 1));
        std::u16string cut(static_cast<size_t>(capacity) + 8, u'#');
        const int32_t written =
            refhost::utf8_to_units(text.data(), n, reinterpret_cast<uint16_t *>(cut.data()), capacity);
        ASSERT_LE(written, capacity);
        ASSERT_GE(written, capacity - 1);
        ASSERT_EQ(cut.substr(0, static_cast<size_t>(written)), want.substr(0, static_cast<size_t>(written)));
        ASSERT_EQ(cut[static_cast<size_t>(capacity)], u'#') << "wrote past the capacity";
    }
}

TEST(HostText, NegativeLengthIsEmpty) {
    uint16_t units[4] = {7, 7, 7, 7};
    EXPECT_EQ(refhost::utf8_unit_count("abc", -3), 0);
    EXPECT_EQ(refhost::utf8_to_units("abc", -3, units, 4), 0);
    EXPECT_EQ(units[0], 7);
}

}  // namespace
