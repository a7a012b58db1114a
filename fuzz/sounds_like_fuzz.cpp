// Sounds-like: symmetric, reflexive, and equal to the encoder as first
// written (tests/support/sounds_like_oracle.h).

#include "fuzz/fuzz_support.h"
#include "tests/support/sounds_like_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const module_vector &m = fuzzed_module();
    input_reader in(data, size);
    const std::string a = in.text(255);
    const std::string b = in.text(255);
    const int32_t la = static_cast<int32_t>(a.size()), lb = static_cast<int32_t>(b.size());
    const int32_t ab = m.sounds_like(a.data(), la, b.data(), lb);
    const int32_t ba = m.sounds_like(b.data(), lb, a.data(), la);
    FUZZ_CHECK(ab == ba);
    FUZZ_CHECK(ab == sounds_like_oracle::sounds_like(a.data(), la, b.data(), lb));
    FUZZ_CHECK(m.sounds_like(a.data(), la, a.data(), la) == 1);
    return 0;
}
