// LIKE: a sequence of calls on one cache slot in random modes, where any
// call may bring a pattern or an escape of its own. Each answer is held
// against a fresh mode-0 call (no slot) on what the slot should be using:
// the call's own pattern when the call compiles, the one the slot last
// compiled when the reuse test passes. Each fresh answer is held against
// the reference matcher, and after the final release no block is left in
// the pool.

#include "fuzz/fuzz_support.h"
#include "like/like_pattern.h"              // the slot's record, read for the reuse test
#include "tests/support/like_oracle.h"

using recorder::to_units;

namespace {

struct like_texts {
    std::string pattern;
    bool has_escape = false;
    std::string escape;

    const std::string *escape_text() const { return has_escape ? &escape : nullptr; }
    // The escape's own error, before the pattern is read.
    bool escape_fails() const { return has_escape && to_units(escape).size() != 1; }
};

// What the slot's record was last converted from, as the module keeps it.
struct slot_model {
    bool converted = false;
    like_texts kept;
};

// The reuse test as the module documents it: not in modes 0, 2 and 3; a
// record that holds a compiled pattern (nodes, or an empty pattern
// converted); the escape byte of its first node equal to the first byte of
// the escape text the call gives (0 for none).
bool should_reuse(int32_t mode, const like_pattern *record, const slot_model &model, const like_texts &call) {
    if (mode == LIKE_MODE_TRANSIENT || mode == LIKE_MODE_RECOMPILE || mode == LIKE_MODE_RELEASE || !record)
        return false;
    const bool holds = record->segments || (model.converted && to_units(model.kept.pattern).empty());
    if (!holds) return false;
    const uint8_t cached = record->segments ? record->segments->escape_byte : 0;
    const uint8_t given = call.has_escape && !call.escape.empty() ? static_cast<uint8_t>(call.escape[0]) : 0;
    return cached == given;
}

// A mode-0 call without a slot, and the reference matcher's answer, which
// must agree.
like_oracle::answer fresh_answer(const module_vector &m, memory_pool *pool, const like_texts &texts,
                               const std::string &subject) {
    const std::u16string escape_units = to_units(texts.escape);
    const like_oracle::answer want = like_oracle::like(to_units(texts.pattern), to_units(subject),
                                                   texts.has_escape ? &escape_units : nullptr);
    like_request r = recorder::make_like_request(pool, subject, texts.pattern,
                                                 recorder::like_escape::of(texts.escape_text()),
                                                 LIKE_MODE_TRANSIENT, nullptr);
    const int32_t got = m.like_evaluate(&r);
    FUZZ_CHECK(got == (want.status ? 0 : want.result));
    return want;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const module_vector &m = fuzzed_module();
    input_reader in(data, size);
    like_texts call;
    call.pattern = in.text(64);
    call.has_escape = in.byte() & 1;
    call.escape = in.text(3);
    recorder::pool pool;
    void *slot = nullptr;
    slot_model model;
    for (int n = 0; n < 16 && !in.empty(); n++) {
        const int32_t mode = in.small(7) - 1;           // -1 to 5
        const uint8_t changes = in.byte();
        if (changes & 1) call.pattern = in.text(64);
        if (changes & 2) {
            call.has_escape = in.byte() & 1;
            call.escape = in.text(3);
        }
        void **cache_slot = (changes >> 2) % 8 ? &slot : nullptr;
        const std::string subject = in.text(96);

        const bool reuses = cache_slot && should_reuse(mode, static_cast<like_pattern *>(slot), model, call);
        if (reuses && slot && static_cast<like_pattern *>(slot)->segments) {
            // The first node keeps the low byte of the escape it was compiled with, or 0.
            const uint8_t cached = static_cast<like_pattern *>(slot)->segments->escape_byte;
            const std::u16string kept_escape = to_units(model.kept.escape);
            FUZZ_CHECK(cached == 0 || (model.kept.has_escape && cached == (kept_escape[0] & 0xFF)));
        }
        // A reusing call matches the kept pattern but still checks the escape it is given.
        like_oracle::answer want{0, RZ_STATUS_ESCAPE_LENGTH};
        if (!reuses || !call.escape_fails()) want = fresh_answer(m, pool.object(), reuses ? model.kept : call, subject);

        like_request r = recorder::make_like_request(pool.object(), subject, call.pattern,
                                                     recorder::like_escape::of(call.escape_text()), mode,
                                                     cache_slot);
        const int64_t blocks_before = pool.live_blocks();
        const int32_t got = m.like_evaluate(&r);
        if (mode == LIKE_MODE_RELEASE) {
            FUZZ_CHECK(got == 0);
            if (cache_slot) FUZZ_CHECK(slot == nullptr);
        } else if (want.status != 0) {
            FUZZ_CHECK(got == 0);
            if (mode == LIKE_MODE_PREPARE) FUZZ_CHECK(r.status == want.status);
        } else if (mode == LIKE_MODE_PREPARE && !reuses) {
            FUZZ_CHECK(got == 1);                       // it compiled, and does not match
        } else {
            FUZZ_CHECK(got == want.result);
        }
        // A call without a slot takes nothing with it.
        if (!cache_slot) FUZZ_CHECK(pool.live_blocks() == blocks_before);

        // What the slot now holds.
        if (!cache_slot || reuses) continue;
        if (mode == LIKE_MODE_RELEASE || mode == LIKE_MODE_RECOMPILE) model = slot_model{};
        if (mode != LIKE_MODE_RELEASE && !call.escape_fails()) model = slot_model{true, call};
    }
    like_request release{};
    release.pool = pool.object();
    release.mode = LIKE_MODE_RELEASE;
    release.cache_slot = &slot;
    m.like_evaluate(&release);
    FUZZ_CHECK(pool.live_blocks() == 0);
    return 0;
}
