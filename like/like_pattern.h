// What a LIKE cache slot holds: the compiled-pattern record, its two unit
// buffers and its list of nodes. The module's own records: a host keeps
// only the slot's pointer, so they may change without changing the
// interface. Their layout is checked here all the same, since the tests
// and the benchmarks read a compiled pattern through a slot.
#pragma once

#include <ruraziz/ruraziz.h>

enum like_segment_kind {
    LIKE_LITERAL_RUN = 1,               // characters at the current position
    LIKE_WILDCARD_RUN = 2,              // count "_" at the current position
    LIKE_LITERAL_AFTER_PERCENT = 3,     // characters searched for
    LIKE_WILDCARD_AFTER_PERCENT = 4,    // count "_" placed after a "%"
    LIKE_TRAILING_PERCENT = 5           // "%" ending the pattern
};

// What a whole list looks like, kept in its first node by the compiler so
// that a match goes to the body for that shape without walking the list.
enum like_lead {
    LIKE_LEAD_GENERAL = 0,              // any other list: the backtracking body
    LIKE_LEAD_PREFIX = 1,               // 'abc%': a literal run of up to four units, then "%"
    LIKE_LEAD_FIXED = 2,                // runs at fixed places: kinds 1 (short) and 2, perhaps a trailing "%"
    LIKE_LEAD_SUFFIX = 3,               // '%abc': one literal after "%" not ending in a blank
    LIKE_LEAD_CONTAINS = 4,             // '%abc%': one literal after "%", then "%"
    LIKE_LEAD_FIXED_AFTER_WILDCARD = 5  // '_r%': as LIKE_LEAD_FIXED, a "_" run then a literal run first
};

struct like_segment {
    like_segment *next;
    like_segment *previous;
    int16_t kind;                       // enum like_segment_kind
    uint8_t escape_byte;                // low byte of the compile's escape unit (kinds 1-3)
    uint8_t lead;                       // first node: the list's shape (enum like_lead)
    uint16_t first_unit;                // first node: its literal[0], or for LIKE_LEAD_FIXED_AFTER_WILDCARD the next node's
    uint8_t reserved_22[2];
    uint16_t *literal;                  // into like_pattern.pattern_text (kinds 1, 3)
    int32_t count;
    int32_t match_position;             // matcher scratch
};
RZ_AT(like_segment, next, 0);
RZ_AT(like_segment, previous, 8);
RZ_AT(like_segment, kind, 16);
RZ_AT(like_segment, escape_byte, 18);
RZ_AT(like_segment, lead, 19);
RZ_AT(like_segment, first_unit, 20);
RZ_AT(like_segment, literal, 24);
RZ_AT(like_segment, count, 32);
RZ_AT(like_segment, match_position, 36);
RZ_SIZE(like_segment, 40);

struct like_text_buffer {
    uint16_t *units;
    int32_t length;
    int32_t capacity;
};
RZ_AT(like_text_buffer, units, 0);
RZ_AT(like_text_buffer, length, 8);
RZ_AT(like_text_buffer, capacity, 12);
RZ_SIZE(like_text_buffer, 16);

struct like_pattern {
    like_text_buffer pattern_text;
    like_text_buffer subject_text;
    like_segment *segments;
};
RZ_AT(like_pattern, pattern_text, 0);
RZ_AT(like_pattern, subject_text, 16);
RZ_AT(like_pattern, segments, 32);
RZ_SIZE(like_pattern, 40);
