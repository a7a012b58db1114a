// What each LIKE mode does: one row a mode, read by like_evaluate at every
// step and decided nowhere else. Without a cache slot a call works as the
// transient mode, except that whether it matches and where its error goes
// still follow the mode given (and a mode that does not compile does
// nothing at all).
#pragma once

#include <ruraziz/ruraziz.h>

enum class like_error_goes : uint8_t { to_host, to_status };

struct like_mode_row {
    bool reuse;                         // matches with the slot's kept pattern when it can
    bool release;                       // first releases what the slot holds
    bool compile;                       // compiles when not reusing (else answers 0)
    bool match;                         // matches after compiling (else answers 1)
    bool keep;                          // keeps the compiled nodes in the slot
    like_error_goes error;              // where an escape error is reported
};

inline constexpr like_mode_row like_mode_rows[] = {
    //  reuse  release compile match  keep   error
    {false, false, true,  true,  false, like_error_goes::to_host},     // LIKE_MODE_TRANSIENT
    {true,  false, true,  true,  true,  like_error_goes::to_host},     // LIKE_MODE_CACHED
    {false, true,  true,  true,  true,  like_error_goes::to_host},     // LIKE_MODE_RECOMPILE
    {false, true,  false, false, false, like_error_goes::to_host},     // LIKE_MODE_RELEASE
    {true,  false, true,  false, true,  like_error_goes::to_status},   // LIKE_MODE_PREPARE
};
inline constexpr uint32_t like_mode_count = sizeof like_mode_rows / sizeof like_mode_rows[0];
static_assert(like_mode_count == LIKE_MODE_PREPARE + 1, "a row for every mode");

// Any other mode works as the cached one.
[[gnu::always_inline]] inline const like_mode_row &like_row_of(int32_t mode) {
    const uint32_t index = static_cast<uint32_t>(mode);
    return like_mode_rows[index < like_mode_count ? index : uint32_t{LIKE_MODE_CACHED}];
}

// The reuse column as a bit a mode, so that the reusing call's own test
// is one bit test.
inline constexpr uint32_t like_reusing_modes = [] {
    uint32_t bits = 0;
    for (uint32_t mode = 0; mode < like_mode_count; mode++)
        if (like_mode_rows[mode].reuse) bits |= 1u << mode;
    return bits;
}();

[[gnu::always_inline]] inline bool like_mode_reuses(int32_t mode) {
    const uint32_t index = static_cast<uint32_t>(mode);
    if (index >= like_mode_count) return like_row_of(mode).reuse;
    return (like_reusing_modes >> index & 1) != 0;
}
