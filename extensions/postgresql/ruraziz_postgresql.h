/*
 * What the extension's two files share: a text as it reaches the runtime,
 * in UTF-8, and the one conversion that makes it from the database's bytes.
 */
#ifndef RURAZIZ_POSTGRESQL_H
#define RURAZIZ_POSTGRESQL_H

#include <stdint.h>

typedef struct utf8_text {
    const char *bytes;
    int32_t length;
} utf8_text;

/* The database's text bytes as every call hands them to the runtime (the
 * bytes themselves, or a converted copy in the current memory context). */
utf8_text database_text_in_utf8(const char *bytes, int length);

#endif
