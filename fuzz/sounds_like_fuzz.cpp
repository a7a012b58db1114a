// Sounds-like: symmetric, and equal to a reference encoding written here
// from the rules.

#include "fuzz/fuzz_support.h"

#include <cstring>

namespace {

// The first four characters of the code, zero-padded.
void reference_code(const std::string &text, char code[4]) {
    static const char classes[] = "01230120022455012623010202";
    std::memset(code, 0, 4);
    const size_t n = std::min<size_t>(text.size(), 204);
    size_t i = 0;
    while (i < n && text[i] == ' ') i++;
    if (i == n) return;
    unsigned char first = static_cast<unsigned char>(text[i]);
    if (first >= 'a' && first <= 'z') first = static_cast<unsigned char>(first - 'a' + 'A');
    code[0] = static_cast<char>(first);
    char previous = first >= 'A' && first <= 'Z' ? classes[first - 'A'] : '0';
    int length = 1;
    for (i++; i < n && length < 4; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const char digit = (c >= 'A' && c <= 'Z') ? classes[c - 'A']
                         : (c >= 'a' && c <= 'z') ? classes[c - 'a'] : '0';
        if (digit == '0') {
            previous = '0';
        } else if (digit != previous) {
            code[length++] = digit;
            previous = digit;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const module_vector &m = fuzzed_module();
    input_reader in(data, size);
    const std::string a = in.text(255);
    const std::string b = in.text(255);
    const int32_t la = static_cast<int32_t>(a.size()), lb = static_cast<int32_t>(b.size());
    const int32_t ab = m.sounds_like(a.data(), la, b.data(), lb);
    const int32_t ba = m.sounds_like(b.data(), lb, a.data(), la);
    FUZZ_CHECK(ab == ba);
    char ca[4], cb[4];
    reference_code(a, ca);
    reference_code(b, cb);
    FUZZ_CHECK(ab == (std::memcmp(ca, cb, 4) == 0 ? 1 : 0));
    FUZZ_CHECK(m.sounds_like(a.data(), la, a.data(), la) == 1);
    return 0;
}
