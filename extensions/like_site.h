#ifndef RURAZIZ_EXTENSIONS_LIKE_SITE_H
#define RURAZIZ_EXTENSIONS_LIKE_SITE_H

#include "runtime/like_escape_key.h"

#include <ruraziz/host.h>

#include <stdbool.h>
#include <stdint.h>

/*
 * One LIKE call site of an engine on the runtime's prepared site
 * (rzh_like_site): the site made for the call site's pattern, the key of
 * the escape it was made with (an engine call site may see the escape
 * change from row to row, the pattern staying; the runtime keeps its cache
 * slots under the same key), and a bound of the subjects that fit the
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
    uint64_t escape_key;                    /* what site was made with (rzh_escape_key) */
} like_prepared;

/* Whether a row with this escape and subject can go to the site unguarded. */
static inline bool like_prepared_ready(const like_prepared *p, const char *escape,
                                       int32_t escape_length, int32_t subject_length) {
    return p->site && subject_length < p->fits_below
        && p->escape_key == rzh_escape_key(escape, escape_length);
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
