/*
 * The escape a host keeps a compiled LIKE pattern under, as one value.
 *
 * The module's reuse test looks at the escape's first byte only (and at
 * the pattern not at all), so an escape that keeps its first byte but
 * changes the rest (two UTF-8 characters with one lead byte) would match
 * with the old one. A host that reuses while the escape stays the same
 * therefore compares the whole text: the runtime's cache-slot records and
 * the SQLite extension's prepared sites both keep this key. It is 0 for no
 * escape, else the length and bytes of a text of one to four bytes (one
 * UTF-8 character). Any other escape is an error, and gets
 * RZH_UNMATCHED_ESCAPE_KEY, under which no pattern is kept. C and C++.
 */
#ifndef RURAZIZ_RUNTIME_LIKE_ESCAPE_KEY_H
#define RURAZIZ_RUNTIME_LIKE_ESCAPE_KEY_H

#include <stdint.h>
#include <string.h>

#define RZH_NO_ESCAPE_KEY ((uint64_t)0)
#define RZH_UNMATCHED_ESCAPE_KEY (~(uint64_t)0 - 1)
#define RZH_LONGEST_KEPT_ESCAPE 4

static inline __attribute__((always_inline)) uint64_t rzh_escape_key(const char *escape, int32_t length) {
    if (!escape) return RZH_NO_ESCAPE_KEY;
    if (__builtin_expect(length == 1, 1)) return 0x100 | (unsigned char)escape[0];
    if (length < 1 || length > RZH_LONGEST_KEPT_ESCAPE) return RZH_UNMATCHED_ESCAPE_KEY;
    uint32_t bytes = 0;
    memcpy(&bytes, escape, (size_t)length);
    return (uint64_t)(uint32_t)length << 32 | bytes;
}

#endif
