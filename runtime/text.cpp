// Text services of the runtime: its character set is UTF-8, and a
// text widens to UTF-16 code units. Each byte that does not begin a valid
// sequence becomes U+FFFD, and decoding goes on at the next byte.

#include "runtime/ascii_runs.h"
#include "runtime/runtime.h"
#include "runtime/services.h"
#include "runtime/utf8.h"

#include <algorithm>
#include <string>
#include <vector>

#if defined(__x86_64__) && !defined(RURAZIZ_PORTABLE_SIMD)
#include <immintrin.h>
#endif

namespace rzh {
namespace {

using utf8::decode;
using utf8::decoded;

int32_t units_of(uint32_t code_point) { return code_point >= 0x10000 ? 2 : 1; }

using ascii::block;
constexpr uint64_t high_bit_of_each_byte = 0x8080808080808080u;

// ---- Whole-text ASCII fast paths ------------------------------------------
//
// span(p, n) is n when all n bytes are ASCII, and otherwise a point at or
// before the first byte that is not; widen(p, n, units) is the same and
// has widened bytes [0, span) into units (n units of room). They are built
// on the machine's ASCII-run blocks; a text's last block overlaps the one
// before it and a short text is read as two overlapping loads, so that no
// byte outside [p, p + n) is read and no loop runs for a short text.

uint64_t load64(const unsigned char *p) {
    uint64_t word;
    __builtin_memcpy(&word, p, sizeof word);
    return word;
}

uint32_t load32(const unsigned char *p) {
    uint32_t word;
    __builtin_memcpy(&word, p, sizeof word);
    return word;
}

#if defined(__SSE2__) && !defined(RURAZIZ_PORTABLE_SIMD)
void widen_4(const unsigned char *p, uint16_t *units) {
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(load32(p)));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(units), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
}
#elif defined(__ARM_NEON) && !defined(RURAZIZ_PORTABLE_SIMD)
void widen_4(const unsigned char *p, uint16_t *units) {
    const uint8x8_t bytes = vreinterpret_u8_u32(vdup_n_u32(load32(p)));
    vst1_u16(units, vget_low_u16(vmovl_u8(bytes)));
}
#else
void widen_4(const unsigned char *p, uint16_t *units) {
    for (int k = 0; k < 4; k++) units[k] = p[k];
}
#endif

// Texts of fewer than 16 bytes.
inline size_t short_span(const unsigned char *p, size_t n) {
    if (n >= 8) return (load64(p) | load64(p + n - 8)) & high_bit_of_each_byte ? 0 : n;
    if (n >= 4) return (load32(p) | load32(p + n - 4)) & 0x80808080u ? 0 : n;
    if (n == 0) return 0;
    return (p[0] | p[n / 2] | p[n - 1]) & 0x80 ? 0 : n;   // every byte of 1 to 3
}

// A text of under 16 bytes that fits capacity, widened whole when it is
// all ASCII: its length, else -1 (units then hold nothing promised), and
// -1 for any other length. Four to fifteen bytes first, the common length
// of a field, which then meets one range test before its own; a longer
// text meets one more, and one byte (an ESCAPE character) one after it.
[[gnu::always_inline]] inline int32_t short_ascii_widened(const unsigned char *p, int32_t length,
                                                          uint16_t *units, int32_t capacity) {
    const auto n = static_cast<uint32_t>(length);
    if (n - 4 < ascii::block - 4) [[likely]] {
        if (length > capacity) return -1;
        if (n >= 8) {
            if ((load64(p) | load64(p + n - 8)) & high_bit_of_each_byte) return -1;
            ascii::widen_8(p, units);
            ascii::widen_8(p + n - 8, units + n - 8);
            return length;
        }
        if ((load32(p) | load32(p + n - 4)) & 0x80808080u) return -1;
        widen_4(p, units);
        widen_4(p + n - 4, units + n - 4);
        return length;
    }
    if (n >= 4) return -1;
    if (n == 1) {                       // an ESCAPE character
        if (capacity < 1 || p[0] >= 0x80) [[unlikely]] return -1;
        units[0] = p[0];
        return 1;
    }
    if (n == 0) return 0;
    if (length > capacity) return -1;
    for (uint32_t i = 0; i < n; i++) {
        if (p[i] >= 0x80) return -1;
        units[i] = p[i];
    }
    return length;
}

bool ascii_16(const unsigned char *p) { return ascii::leading_ascii_16(p) == block; }

inline size_t block_span(const unsigned char *p, size_t n) {
    if (n < block) return short_span(p, n);
    size_t i = 0;
    for (; n - i > block; i += block)
        if (!ascii_16(p + i)) return i;
    return ascii_16(p + n - block) ? n : i;    // the last 16, overlapping
}

// Its callers have room for the n bytes (at least one); a short text
// that is not all ASCII gives 0, so widened then starts it afresh.
inline size_t block_widen(const unsigned char *p, size_t n, uint16_t *units) {
    if (n < block) {
        const auto length = static_cast<int32_t>(n);
        return short_ascii_widened(p, length, units, length) < 0 ? 0 : n;
    }
    size_t i = 0;
    for (; n - i > block; i += block) {
        if (!ascii_16(p + i)) return i;
        ascii::widen_16(p + i, units + i);
    }
    if (!ascii_16(p + n - block)) return i;
    ascii::widen_16(p + n - block, units + n - block);
    return n;
}

#if defined(__x86_64__) && !defined(RURAZIZ_PORTABLE_SIMD)
#define RURAZIZ_TEXT_AVX2 1

// Thirty-two bytes at a time where the CPU has AVX2.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) bool ascii_32(const unsigned char *p) {
    return _mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p))) == 0;
}

[[gnu::always_inline]] inline __attribute__((target("avx2"))) void widen_32(const unsigned char *p,
                                                                             uint16_t *units) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(units),
                        _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(units + 16),
                        _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)));
}

[[gnu::always_inline]] inline __attribute__((target("avx2"))) size_t avx2_span(const unsigned char *p,
                                                                                size_t n) {
    if (n < 32) return block_span(p, n);
    size_t i = 0;
    for (; n - i > 32; i += 32)
        if (!ascii_32(p + i)) return i;
    return ascii_32(p + n - 32) ? n : i;
}

[[gnu::always_inline]] inline __attribute__((target("avx2"))) size_t avx2_widen(const unsigned char *p,
                                                                                 size_t n, uint16_t *units) {
    if (n < 32) return block_widen(p, n, units);
    size_t i = 0;
    for (; n - i > 32; i += 32) {
        if (!ascii_32(p + i)) return i;
        widen_32(p + i, units + i);
    }
    if (!ascii_32(p + n - 32)) return i;
    widen_32(p + n - 32, units + n - 32);
    return n;
}
#endif

// The general decoder, from byte start on (bytes before it are ASCII).
__attribute__((noinline)) int32_t count_units_from(const unsigned char *p, const unsigned char *end,
                                                   int32_t count) {
    while (p < end) {
        const ptrdiff_t ascii = ascii::run_length(p, end);
        p += ascii;
        count += static_cast<int32_t>(ascii);
        if (p == end) break;
        const decoded d = decode(p, end);
        p += d.bytes;
        count += units_of(d.code_point);
    }
    return count;
}

// Decodes the code point at *p into units at *written and steps past it;
// false, with nothing written, when only half of a surrogate pair fits.
[[gnu::always_inline]] inline bool put_decoded(const unsigned char **p, const unsigned char *end,
                                               uint16_t *units, int32_t capacity, int32_t *written) {
    const decoded d = decode(*p, end);
    if (units_of(d.code_point) == 1) {
        units[(*written)++] = static_cast<uint16_t>(d.code_point);
    } else {
        if (capacity - *written < 2) return false;
        const uint32_t v = d.code_point - 0x10000;
        units[(*written)++] = static_cast<uint16_t>(0xD800 + (v >> 10));
        units[(*written)++] = static_cast<uint16_t>(0xDC00 + (v & 0x3FF));
    }
    *p += d.bytes;
    return true;
}

__attribute__((noinline)) int32_t widen_units_from(const unsigned char *p, const unsigned char *end,
                                                   uint16_t *units, int32_t capacity,
                                                   int32_t written) {
    while (p < end && written < capacity) {
        const ptrdiff_t ascii = ascii::widen_run(p, end, units + written, capacity - written);
        p += ascii;
        written += static_cast<int32_t>(ascii);
        if (p == end || written == capacity) break;
        if (!put_decoded(&p, end, units, capacity, &written)) break;
    }
    return written;
}

// A short text outside ASCII: byte by byte from its start, ASCII bytes
// inline and the rest through decode, without the run scans the general
// decoder sets up for long texts. Its callers give it no more bytes than
// capacity, and no sequence widens to more units than it has bytes, so
// only the bytes bound the loop.
__attribute__((noinline)) int32_t widen_short(const unsigned char *p, size_t n, uint16_t *units,
                                              int32_t capacity) {
    const unsigned char *end = p + n;
    int32_t written = 0;
    while (p < end) {
        if (*p < 0x80) {
            units[written++] = *p++;
            continue;
        }
        if (!put_decoded(&p, end, units, capacity, &written)) break;
    }
    return written;
}

const unsigned char *bytes_of(const char *text) { return reinterpret_cast<const unsigned char *>(text); }

// The end of every count: done when the fast pass covered the text, else
// the general decoder from where it stopped.
[[gnu::always_inline]] inline int32_t counted(const unsigned char *p, size_t n, size_t span) {
    if (span == n) return static_cast<int32_t>(n);
    return count_units_from(p + span, p + n, static_cast<int32_t>(span));
}

[[gnu::always_inline]] inline int32_t widened(const unsigned char *p, size_t n, uint16_t *units,
                                              int32_t capacity, size_t span) {
    if (span == n) return static_cast<int32_t>(n);
    if (n < ascii::block) return widen_short(p, n, units, capacity);
    return widen_units_from(p + span, p + n, units, capacity, static_cast<int32_t>(span));
}

// A step the widening service jumps to keeps the service's arguments in
// their registers: GCC must not drop or move the unused ones (clang has no
// such attribute; there the step is only kept out of line).
#if defined(__clang__)
#define RURAZIZ_KEEPS_ARGUMENTS [[gnu::noinline]]
#else
#define RURAZIZ_KEEPS_ARGUMENTS [[gnu::noipa]]
#endif

// The widening service's step for a text of under 16 bytes, with room for
// them, that is not all ASCII (its arguments are the service's).
RURAZIZ_KEEPS_ARGUMENTS int32_t short_outside_ascii(const char *text, int32_t, int32_t length,
                                                    uint16_t *units, int32_t capacity, int32_t) {
    return widen_short(bytes_of(text), static_cast<size_t>(length), units, capacity);
}

// The count and the conversion over one set of kernels, written once as a
// macro because each set must be compiled for its own instruction set (a
// template cannot carry the target attribute). A text that may not fit goes
// to the general decoder, which stops at capacity.
#define RURAZIZ_TO_UNITS(widen)                                                                 \
    if (length <= 0 || capacity <= 0) return 0;                                                 \
    const unsigned char *p = bytes_of(text);                                                    \
    const size_t n = static_cast<size_t>(length);                                               \
    if (length > capacity) return widen_units_from(p, p + n, units, capacity, 0);               \
    return widened(p, n, units, capacity, widen(p, n, units));
#define RURAZIZ_TEXT_SERVICES(attributes, prefix, span, widen)                                  \
    attributes int32_t prefix##_count(const char *text, int32_t length) {                      \
        if (length <= 0) return 0;                                                              \
        const unsigned char *p = bytes_of(text);                                                \
        return counted(p, static_cast<size_t>(length), span(p, static_cast<size_t>(length)));   \
    }                                                                                           \
    attributes int32_t prefix##_to_units(const char *text, int32_t length, uint16_t *units,    \
                                         int32_t capacity) {                                    \
        RURAZIZ_TO_UNITS(widen)                                                                 \
    }                                                                                           \
    RURAZIZ_KEEPS_ARGUMENTS attributes int32_t prefix##_service(                                \
        const char *text, int32_t, int32_t length, uint16_t *units, int32_t capacity) {         \
        RURAZIZ_TO_UNITS(widen)                                                                 \
    }

RURAZIZ_TEXT_SERVICES(, block, block_span, block_widen)
#if defined(RURAZIZ_TEXT_AVX2)
RURAZIZ_TEXT_SERVICES(__attribute__((target("avx2"))), avx2, avx2_span, avx2_widen)
#endif

struct text_kernels {
    const char *name;
    int32_t (*count)(const char *, int32_t);
    int32_t (*to_units)(const char *, int32_t, uint16_t *, int32_t);
    // The same with the widening service's arguments but its last, so that
    // the service reaches it without moving one (the second is not used).
    int32_t (*service)(const char *, int32_t, int32_t, uint16_t *, int32_t);
};

constexpr text_kernels baseline = {ascii::path, block_count, block_to_units, block_service};
#if defined(RURAZIZ_TEXT_AVX2)
constexpr text_kernels avx2 = {"avx2", avx2_count, avx2_to_units, avx2_service};
bool cpu_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

// The baseline is in place before any code runs; where the CPU has AVX2 a
// constructor switches to it once, before main, so the services read a
// plain pointer and never test a guard.
constinit text_kernels kernels = baseline;

#if defined(RURAZIZ_TEXT_AVX2)
__attribute__((constructor)) void choose_kernels() {
    if (cpu_has_avx2()) kernels = avx2;
}
#endif

}  // namespace

std::vector<std::string> text_kernel_names() {
    std::vector<std::string> names = {baseline.name};
#if defined(RURAZIZ_TEXT_AVX2)
    if (cpu_has_avx2()) names.push_back(avx2.name);
#endif
    return names;
}

bool use_text_kernels(const std::string &name) {
    if (name == baseline.name) {
        kernels = baseline;
        return true;
    }
#if defined(RURAZIZ_TEXT_AVX2)
    if (name == avx2.name && cpu_has_avx2()) {
        kernels = avx2;
        return true;
    }
#endif
    return false;
}

// ASCII texts (the common case) are counted and widened by one fast pass
// each; the rest goes on in the general decoder from where that pass stopped.
int32_t utf8_unit_count(const char *text, int32_t byte_length) { return kernels.count(text, byte_length); }

int32_t utf8_to_units(const char *text, int32_t byte_length, uint16_t *units, int32_t capacity) {
    return kernels.to_units(text, byte_length, units, capacity);
}

std::u16string to_units(const std::string &text) {
    std::u16string out(text.size() + 1, 0);
    out.resize(static_cast<size_t>(utf8_to_units(text.data(), static_cast<int32_t>(text.size()),
                                                 reinterpret_cast<uint16_t *>(out.data()),
                                                 static_cast<int32_t>(out.size()))));
    return out;
}

}  // namespace rzh

namespace {

// 'a' to 'z' become 'A' to 'Z', every other byte stays.
[[gnu::always_inline]] inline void upcase_byte(char *byte) {
    const auto b = static_cast<unsigned char>(*byte);
    if (static_cast<unsigned char>(b - 'a') < 26) *byte = static_cast<char>(b - ('a' - 'A'));
}

}  // namespace

void rzh::upcase_ascii(char *bytes, int32_t count) {
    for (int32_t i = 0; i < count; i++) upcase_byte(bytes + i);
}

extern "C" {

// The module sizes a buffer from this count and takes the text's length
// from the widening, so a bound that never undercounts serves, and the
// byte length is one: a UTF-8 sequence of n bytes is at most n UTF-16
// units (four bytes, two units) and an invalid byte is one. Every
// widening thus fits the capacity the module gives, without a count pass.
int32_t rzh_service_host_text_length(const char *, int32_t byte_length) {
    return byte_length > 0 ? byte_length : 0;
}

// A text shorter than one block that fits (a field, an ESCAPE character)
// is widened here, in the service itself, without the kernels' dispatch:
// their short path is this one. The lengths are taken as 32-bit values
// throughout and the text outside ASCII goes on in a step with the
// service's own arguments, so that the common path moves no register.
int32_t rzh_service_host_text_widen(const char *text, int32_t, int32_t byte_length, uint16_t *units,
                                    int32_t capacity, int32_t) {
    const int32_t widened = rzh::short_ascii_widened(rzh::bytes_of(text), byte_length, units, capacity);
    if (widened >= 0) [[likely]] return widened;
    if (static_cast<uint32_t>(byte_length) < rzh::ascii::block && byte_length <= capacity)
        return rzh::short_outside_ascii(text, 0, byte_length, units, capacity, 0);
    return rzh::kernels.service(text, 0, byte_length, units, capacity);
}

// The module asks for one byte (the first of a sounds-like code), done
// here without the loop.
int32_t rzh_service_host_upcase(char *bytes, int32_t count) {
    if (count == 1) [[likely]]
        upcase_byte(bytes);
    else
        rzh::upcase_ascii(bytes, count);
    return 0;
}

}  // extern "C"
