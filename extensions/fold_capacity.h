#ifndef RURAZIZ_EXTENSIONS_FOLD_CAPACITY_H
#define RURAZIZ_EXTENSIONS_FOLD_CAPACITY_H

#include <stdint.h>

/*
 * The next size of a buffer that ruraziz_ilike folds texts into, once
 * rzh_case_fold has said it needs `needed` bytes: at least that, and at
 * least twice the last size and FOLD_BUFFER_LEAST, so that rows of growing
 * length grow it seldom and short ones once.
 */
enum { FOLD_BUFFER_LEAST = 256 };

static inline int32_t fold_capacity(int32_t capacity, int32_t needed) {
    int64_t next = (int64_t)capacity * 2;
    if (next < FOLD_BUFFER_LEAST) next = FOLD_BUFFER_LEAST;
    if (next < needed) next = needed;
    return next > INT32_MAX ? needed : (int32_t)next;
}

#endif
