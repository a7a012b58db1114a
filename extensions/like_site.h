/*
 * One LIKE call site of an engine: the cache slot the module fills, and
 * what the extension must remember to know when the slot may be reused.
 *
 * The module reuses a slot's pattern while the first byte of the escape
 * stays the same, without reading the pattern again. An engine call site
 * can see a new escape that shares its first byte with the old one (two
 * UTF-8 characters with the same lead byte), and a failed compile leaves a
 * record that later calls would take for the empty pattern. So a site asks
 * for a fresh compile unless its last call succeeded with the very same
 * escape text; the engine makes sure the pattern itself is the same.
 */
#ifndef RURAZIZ_EXTENSIONS_LIKE_SITE_H
#define RURAZIZ_EXTENSIONS_LIKE_SITE_H

#include <ruraziz/host.h>

#include <stdbool.h>
#include <stdint.h>
#include <string.h>

enum { LIKE_SITE_ESCAPE_CAPACITY = 16 };   /* longer escapes are errors anyway */

typedef struct like_site {
    void *slot;                             /* the module's compiled pattern, or null */
    bool reusable;                          /* the last call compiled and matched */
    bool had_escape;
    int32_t escape_length;
    unsigned char escape[LIKE_SITE_ESCAPE_CAPACITY];
} like_site;

static inline bool like_site_same_escape(const like_site *site, const char *escape,
                                         int32_t length) {
    if (!escape) return !site->had_escape;
    return site->had_escape && length == site->escape_length
        && length <= LIKE_SITE_ESCAPE_CAPACITY && memcmp(site->escape, escape, (size_t)length) == 0;
}

/* The mode for the next call with this escape. */
static inline int32_t like_site_mode(const like_site *site, const char *escape, int32_t length) {
    return site->reusable && like_site_same_escape(site, escape, length) ? LIKE_MODE_CACHED
                                                                         : LIKE_MODE_RECOMPILE;
}

/* Remembers how the call went; a result other than RZH_OK makes the next
 * call compile afresh. */
static inline void like_site_note(like_site *site, const char *escape, int32_t length,
                                  rzh_result result) {
    site->had_escape = escape != NULL;
    site->escape_length = escape ? length : 0;
    site->reusable = result == RZH_OK && (!escape || length <= LIKE_SITE_ESCAPE_CAPACITY);
    if (site->reusable && escape) memcpy(site->escape, escape, (size_t)length);
}

/* Whether a reusing call (LIKE_MODE_CACHED, the site's last call having
 * succeeded with this escape) can need a block. Such a call widens the
 * escape, then the subject, into the slot's work buffer, which the module
 * grows only for a text whose unit count plus one exceeds its capacity; the
 * runtime counts a UTF-8 text in at most one unit per byte, so texts shorter
 * in bytes than the capacity fit, and the call cannot reach a refused block.
 * The matcher takes no blocks. */
static inline bool like_site_reuse_fits(const like_site *site, int32_t subject_length,
                                        int32_t escape_length) {
    const like_slot_view *record = (const like_slot_view *)site->slot;
    return record && subject_length < record->subject_capacity
        && escape_length < record->subject_capacity;
}

/* After a fatal error the slot's pool is discarded, and the slot with it. */
static inline void like_site_forget(like_site *site) {
    site->slot = NULL;
    site->reusable = false;
}

#endif
