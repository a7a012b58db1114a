// The block copy, move, fill and compare the compiler calls, for the
// Windows form of the module: it links no C runtime, so it imports nothing.
// Built with loop-to-call rewriting off, or these loops would call
// themselves.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using word = uint64_t;

word load_word(const unsigned char *at) {
    word w;
    __builtin_memcpy(&w, at, sizeof w);     // one unaligned load, never a call
    return w;
}

}  // namespace

extern "C" {

void *memcpy(void *to, const void *from, size_t count) {
    auto *d = static_cast<unsigned char *>(to);
    const auto *s = static_cast<const unsigned char *>(from);
    for (; count >= sizeof(word); count -= sizeof(word), d += sizeof(word), s += sizeof(word)) {
        const word w = load_word(s);
        __builtin_memcpy(d, &w, sizeof w);
    }
    while (count--) *d++ = *s++;
    return to;
}

void *memmove(void *to, const void *from, size_t count) {
    auto *d = static_cast<unsigned char *>(to);
    const auto *s = static_cast<const unsigned char *>(from);
    if (d <= s || d >= s + count) return memcpy(to, from, count);   // forward copy is safe
    while (count--) d[count] = s[count];
    return to;
}

void *memset(void *to, int value, size_t count) {
    auto *d = static_cast<unsigned char *>(to);
    while (count--) *d++ = static_cast<unsigned char>(value);
    return to;
}

int memcmp(const void *a, const void *b, size_t count) {
    const auto *x = static_cast<const unsigned char *>(a);
    const auto *y = static_cast<const unsigned char *>(b);
    for (; count >= sizeof(word) && load_word(x) == load_word(y); count -= sizeof(word))
        x += sizeof(word), y += sizeof(word);
    for (; count; count--, x++, y++)
        if (*x != *y) return *x < *y ? -1 : 1;
    return 0;
}

}  // extern "C"
