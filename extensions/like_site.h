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

/* The escape text a site's pattern was compiled under. */
typedef struct like_escape {
    bool present;
    int32_t length;
    unsigned char bytes[LIKE_SITE_ESCAPE_CAPACITY];
} like_escape;

/* Whether escape (null: none) is the kept one. */
static inline bool like_escape_same(const like_escape *kept, const char *escape, int32_t length) {
    if (!escape) return !kept->present;
    if (!kept->present || length != kept->length) return false;
    /* A one-byte escape, the common one, without a call. */
    if (length == 1) return kept->bytes[0] == (unsigned char)escape[0];
    return length <= LIKE_SITE_ESCAPE_CAPACITY && memcmp(kept->bytes, escape, (size_t)length) == 0;
}

/* Keeps escape; false when it is too long to keep (and so to reuse). */
static inline bool like_escape_keep(like_escape *kept, const char *escape, int32_t length) {
    kept->present = escape != NULL;
    kept->length = escape ? length : 0;
    if (!escape) return true;
    if (length > LIKE_SITE_ESCAPE_CAPACITY) return false;
    memcpy(kept->bytes, escape, (size_t)length);
    return true;
}

typedef struct like_site {
    void *slot;                             /* the module's compiled pattern, or null */
    bool reusable;                          /* the last call compiled and matched */
    like_escape escape;
} like_site;

static inline bool like_site_same_escape(const like_site *site, const char *escape,
                                         int32_t length) {
    return like_escape_same(&site->escape, escape, length);
}

/* The mode for the next call with this escape. */
static inline int32_t like_site_mode(const like_site *site, const char *escape, int32_t length) {
    return site->reusable && like_site_same_escape(site, escape, length) ? RZH_LIKE_MODE_CACHED
                                                                         : RZH_LIKE_MODE_RECOMPILE;
}

/* Remembers how the call went; a result other than RZH_OK makes the next
 * call compile afresh. */
static inline void like_site_note(like_site *site, const char *escape, int32_t length,
                                  rzh_result result) {
    site->reusable = like_escape_keep(&site->escape, escape, length) && result == RZH_OK;
}

/* After a fatal error the slot's pool is discarded, and the slot with it. */
static inline void like_site_forget(like_site *site) {
    site->slot = NULL;
    site->reusable = false;
}

/*
 * One LIKE call site of an engine on the runtime's prepared site
 * (rzh_like_site): the site made for the call site's pattern, the escape it
 * was made with (an engine call site may see the escape change from row to
 * row, the pattern staying), and a bound of the subjects that fit the
 * site's buffer. A row that fits takes no block, so cannot reach a refused
 * one and needs no frame to jump back to; only the others are guarded.
 *
 * The bound: a row the site matched has grown its buffer to the row's unit
 * count (the runtime's, at most one unit per byte) and keeps it, so after a
 * subject of at least L units every subject of at most L bytes fits. L is
 * the subject's bytes that are not UTF-8 continuation bytes, since each
 * character and each undecodable byte is at least one unit.
 */
typedef struct like_prepared {
    rzh_like_site *site;                    /* null: none made, or made void */
    int32_t fits_below;                     /* subjects of fewer bytes take no block */
    like_escape escape;                     /* what site was made with */
} like_prepared;

/* Whether a row with this escape and subject can go to the site unguarded. */
static inline bool like_prepared_ready(const like_prepared *p, const char *escape,
                                       int32_t escape_length, int32_t subject_length) {
    return p->site && subject_length < p->fits_below
        && like_escape_same(&p->escape, escape, escape_length);
}

/* After a row the site matched: raises the bound to take this subject in. */
static inline void like_prepared_note_fit(like_prepared *p, const char *subject, int32_t length) {
    if (length < p->fits_below) return;
    int32_t least = 0;
    for (int32_t i = 0; i < length; i++) least += ((unsigned char)subject[i] & 0xC0) != 0x80;
    if (least + 1 > p->fits_below) p->fits_below = least + 1;
}

/* The site is gone with its pool (a fatal error), or destroyed. */
static inline void like_prepared_forget(like_prepared *p) {
    p->site = NULL;
    p->fits_below = 0;
}

#endif
