// LIKE: one pattern and escape, a sequence of calls on one cache slot in
// random modes; every answer against the reference matcher, and after the
// final release no block is left in the pool.

#include "fuzz/fuzz_support.h"
#include "tests/like_reference.h"

using recorder::to_units;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const module_vector &m = fuzzed_module();
    input_reader in(data, size);
    const std::string pattern = in.text(64);
    const bool has_escape = in.byte() & 1;
    const std::string escape = in.text(3);
    const std::u16string escape_units = to_units(escape);
    recorder::pool pool;
    void *slot = nullptr;
    for (int call = 0; call < 16 && !in.empty(); call++) {
        const int32_t mode = in.small(7) - 1;           // -1 to 5
        const std::string subject = in.text(96);
        const reference::answer want =
            reference::like(to_units(pattern), to_units(subject), has_escape ? &escape_units : nullptr);
        like_request r = recorder::make_like_request(
            pool.object(), subject, pattern, recorder::like_escape::of(has_escape ? &escape : nullptr),
            mode, in.byte() % 8 ? &slot : nullptr);
        const int64_t blocks_before = pool.live_blocks();
        const int32_t got = m.like_evaluate(&r);
        if (mode == LIKE_MODE_RELEASE) {
            FUZZ_CHECK(got == 0);
            if (r.cache_slot) FUZZ_CHECK(slot == nullptr);
        } else if (want.status != 0) {
            FUZZ_CHECK(got == 0);
            if (mode == LIKE_MODE_PREPARE) FUZZ_CHECK(r.status == want.status);
        } else if (mode == LIKE_MODE_PREPARE) {
            FUZZ_CHECK(got == 1 || got == want.result);
        } else {
            FUZZ_CHECK(got == want.result);
        }
        // A call without a slot takes nothing with it.
        if (!r.cache_slot) FUZZ_CHECK(pool.live_blocks() == blocks_before);
    }
    like_request release{};
    release.pool = pool.object();
    release.mode = LIKE_MODE_RELEASE;
    release.cache_slot = &slot;
    m.like_evaluate(&release);
    FUZZ_CHECK(pool.live_blocks() == 0);
    return 0;
}
