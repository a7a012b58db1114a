/*
 * ruraziz: the records a host shares with the module, by byte layout.
 *
 * Everything here is little-endian and 64-bit: pointers are 8 bytes. Every
 * field is a fixed-width type, a pointer or a double, never long, wchar_t
 * or size_t, so the layouts are the same on Linux and on Windows. Every
 * offset a host relies on is checked at compile time below its record, so
 * a host that includes this header cannot drift from the module's view.
 * The header is plain C11 and C++.
 */
#ifndef RURAZIZ_RURAZIZ_H
#define RURAZIZ_RURAZIZ_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define RZ_ASSERT(cond, what) static_assert(cond, what)
extern "C" {
#else
#define RZ_ASSERT(cond, what) _Static_assert(cond, what)
#endif

#define RZ_AT(type, field, offset) \
    RZ_ASSERT(offsetof(type, field) == (offset), #type "." #field " lies at " #offset)
#define RZ_SIZE(type, size) RZ_ASSERT(sizeof(type) == (size), #type " is " #size " bytes")

RZ_ASSERT(sizeof(void *) == 8 && sizeof(double) == 8, "the records are laid out for 64-bit targets");

/* ---- Numbers of the interface ------------------------------------------ */

enum {
    RZ_INTERFACE_ID = 0x20113,      /* the module_vector's registration id */
    RZ_VECTOR_COUNT = 198           /* vector_table and flag entries a host provides */
};

/* Statuses the LIKE operator reports (written to like_request.status in
 * the prepare mode, otherwise passed to host_set_status). */
#define RZ_STATUS_ESCAPE_SEQUENCE ((int32_t)0x8001D048u)
#define RZ_STATUS_ESCAPE_LENGTH   ((int32_t)0x8001D049u)

/* Codes passed to host_fatal_error when a block cannot be had. */
#define RZ_FATAL_NO_MEMORY        0x3F8u       /* unit block, record, slot */
#define RZ_FATAL_NO_SEGMENT       0x80000803u  /* compiled pattern node */

enum {                              /* host messages the module issues */
    RZ_MESSAGE_GROUP = 58,
    RZ_MESSAGE_LISTING_HEADING = 66,   /* int64 count */
    RZ_MESSAGE_LISTING_LINE = 67,      /* prefix text, int64 length, text address */
    RZ_MESSAGE_LIKE_ESCAPE = 74        /* nothing; follows host_set_status */
};

enum {                              /* flags of the memory_pool operations */
    RZ_ALLOCATE_LIKE_FLAGS = 6,
    RZ_ALLOCATE_DUMP_FLAGS = 0,
    RZ_RELEASE_FLAGS = 4
};

enum like_mode {
    LIKE_MODE_TRANSIENT = 0,
    LIKE_MODE_CACHED = 1,
    LIKE_MODE_RECOMPILE = 2,
    LIKE_MODE_RELEASE = 3,
    LIKE_MODE_PREPARE = 4
};

enum {                              /* host_text_widen flags */
    RZ_WIDEN_SUBJECT = 0,
    RZ_WIDEN_PATTERN = 8
};

/* ---- Host services: vectors and pools ---------------------------------- */

typedef void (*host_service_fn)(void);

typedef struct memory_pool memory_pool;
typedef void *(*memory_pool_allocate_fn)(memory_pool *pool, int64_t size, uint32_t flags);
typedef void (*memory_pool_release_fn)(memory_pool *pool, void *block, int64_t size, uint32_t flags);

/* The operations sit in the object itself, not in a separate table. */
struct memory_pool {
    memory_pool_allocate_fn allocate;   /* blocks arrive zero-filled */
    memory_pool_release_fn release;
};
RZ_AT(memory_pool, allocate, 0);
RZ_AT(memory_pool, release, 8);

typedef struct host_message_record {
    uint8_t host_data[0x110];
    void *message_context;
} host_message_record;
RZ_AT(host_message_record, message_context, 0x110);

typedef struct host_vector {
    host_service_fn **vector_table;     /* vector number -> array of services by slot */
    uint8_t *vector_used_flags;         /* the module stores 1 at a vector before each call */
    void *host_data_10[2];
    host_message_record *message_record;
    void *host_data_28[14];
    memory_pool *like_pool;             /* pool of the requests slot 6 builds */
} host_vector;
RZ_AT(host_vector, vector_table, 0x00);
RZ_AT(host_vector, vector_used_flags, 0x08);
RZ_AT(host_vector, message_record, 0x20);
RZ_AT(host_vector, like_pool, 0x98);
RZ_SIZE(host_vector, 0xA0);

/* ---- The LIKE request --------------------------------------------------- */

/* A cache slot (cache_slot points at one) is a pointer-sized variable of
 * the host's: null, or a compiled pattern that the module allocated from
 * the request's pool. What it points at is the module's own; a host starts
 * a slot null and ends it with a call in mode 3. */
typedef struct like_request {
    memory_pool *pool;
    const char *subject;
    int32_t subject_length;
    int32_t reserved_14;
    const char *pattern;
    int32_t pattern_length;
    int32_t reserved_24;
    const char *escape;                 /* null: no escape character */
    int32_t escape_length;
    int32_t mode;                       /* enum like_mode */
    void **cache_slot;                  /* caller's slot, or null */
    int32_t status;                     /* out */
    int32_t reserved_44;
} like_request;
RZ_AT(like_request, pool, 0x00);
RZ_AT(like_request, subject, 0x08);
RZ_AT(like_request, subject_length, 0x10);
RZ_AT(like_request, pattern, 0x18);
RZ_AT(like_request, pattern_length, 0x20);
RZ_AT(like_request, escape, 0x28);
RZ_AT(like_request, escape_length, 0x30);
RZ_AT(like_request, mode, 0x34);
RZ_AT(like_request, cache_slot, 0x38);
RZ_AT(like_request, status, 0x40);
RZ_SIZE(like_request, 0x48);


/* ---- The WHERE clause listing ------------------------------------------- */

typedef struct where_clause {
    uint8_t host_data[0x380];
    void *format_value;                 /* handed to host_where_format unread */
} where_clause;
RZ_AT(where_clause, format_value, 0x380);

typedef struct where_line where_line;
struct where_line {
    where_line *next;
    int32_t host_data_8;
    int32_t number;                     /* -1: the next line opens a new clause */
    int32_t host_data_16;
    int32_t length;
#ifdef __cplusplus
    char text[1];                       /* length bytes from here (C++ has no flexible arrays) */
#else
    char text[];                        /* length bytes, no terminator */
#endif
};
RZ_AT(where_line, next, 0);
RZ_AT(where_line, number, 12);
RZ_AT(where_line, length, 20);
RZ_AT(where_line, text, 24);

/* ---- The expression tree ------------------------------------------------ */

enum where_leaf_kind {                  /* leaves whose value a dump prints */
    WHERE_LEAF_NAME = 1,
    WHERE_LEAF_NUMBER = 2,
    WHERE_LEAF_TEXT = 3,
    WHERE_LEAF_OTHER_NAME = 4,
    WHERE_LEAF_FIELD = 19,
    WHERE_LEAF_COLUMN = 21
};

enum {
    WHERE_FIRST_OPERATOR_KIND = 36,     /* kinds at or above are operators */
    WHERE_INLINE_CHILDREN = 15,         /* children kept in the node itself */
    WHERE_NAME_CAPACITY = 32
};

/* Its tag is the host runtime's rzh_node (host.h), which leaves it
 * opaque: the runtime's tree calls and a host that lays out nodes itself
 * then pass the same pointer type. */
typedef struct rzh_node where_node;

typedef struct where_operator_body {
    int32_t child_count;
    int32_t host_data_36;
    where_node *children[WHERE_INLINE_CHILDREN];   /* more through host_node_child */
} where_operator_body;

typedef struct where_name_body {        /* kinds 1 and 4 */
    uint64_t host_data_32;
    char name[WHERE_NAME_CAPACITY];
    int16_t host_data_72;
    int16_t name_length;
} where_name_body;

typedef struct where_number_body {      /* kind 2 */
    double value;
    int32_t date_kind;                  /* 1 date, 2 time, 3 datetime */
} where_number_body;

typedef struct where_text_body {        /* kind 3 */
    const char *text;
    int32_t text_length;
} where_text_body;

typedef struct where_field_body {       /* kind 19 */
    char name[WHERE_NAME_CAPACITY];
    int16_t host_data_64;
    int16_t name_length;
    int16_t width;
    int16_t decimals;
} where_field_body;

typedef struct where_column_body {      /* kind 21 */
    char name[WHERE_NAME_CAPACITY];
    int16_t host_data_64;
    int16_t name_length;
} where_column_body;

struct rzh_node {
    int16_t kind;
    int16_t node_number;
    uint8_t host_header[28];
    union {
        where_operator_body op;
        where_name_body named;
        where_number_body number;
        where_text_body text;
        where_field_body field;
        where_column_body column;
    } body;
};
RZ_AT(where_node, kind, 0);
RZ_AT(where_node, node_number, 2);
RZ_AT(where_node, body, 32);
RZ_AT(where_node, body.op.child_count, 32);
RZ_AT(where_node, body.op.children, 40);
RZ_AT(where_node, body.named.name, 40);
RZ_AT(where_node, body.named.name_length, 74);
RZ_AT(where_node, body.number.value, 32);
RZ_AT(where_node, body.number.date_kind, 40);
RZ_AT(where_node, body.text.text, 32);
RZ_AT(where_node, body.text.text_length, 40);
RZ_AT(where_node, body.field.name, 32);
RZ_AT(where_node, body.field.name_length, 66);
RZ_AT(where_node, body.field.width, 68);
RZ_AT(where_node, body.field.decimals, 70);
RZ_AT(where_node, body.column.name, 32);
RZ_AT(where_node, body.column.name_length, 66);
RZ_SIZE(where_node, 160);

enum {
    DUMP_INDENT_BUFFER_SIZE = 255,
    DUMP_COLUMN_BETWEEN_DUMPS = -9      /* so that the root, one level of 10 in, is at column 1 */
};

typedef struct print_context {
    void *host_data_0;
    void *target;                       /* first argument of every print call */
    uint8_t host_data_16[104];
    char *indent_buffer;                /* 255 bytes, allocated by the first dump */
    int32_t indent_column;              /* DUMP_COLUMN_BETWEEN_DUMPS between dumps */
    uint8_t host_data_132[36];
    memory_pool *pool;                  /* source of indent_buffer */
} print_context;
RZ_AT(print_context, target, 8);
RZ_AT(print_context, indent_buffer, 120);
RZ_AT(print_context, indent_column, 128);
RZ_AT(print_context, pool, 168);
RZ_SIZE(print_context, 176);

typedef struct print_destination {
    void *host_data_0;
    print_context *context;
} print_destination;
RZ_AT(print_destination, context, 8);

/* ---- The module's image and registration records ----------------------- */

typedef intptr_t (*module_register_fn)(intptr_t a, intptr_t b, intptr_t c, intptr_t d);

typedef struct registration_record {
    uint8_t marker[4];                  /* 00 00 FF FF */
    uint32_t value_1024_a;
    uint32_t value_1024_b;
    char module_name[8];                /* "ruraziz ", no terminator */
    uint32_t zero;
    module_register_fn module_register;
    uint32_t value_4;
    uint32_t identification_1;
    uint32_t identification_2;
    uint32_t value_15;
} registration_record;
RZ_AT(registration_record, value_1024_a, 0x04);
RZ_AT(registration_record, value_1024_b, 0x08);
RZ_AT(registration_record, module_name, 0x0C);
RZ_AT(registration_record, zero, 0x14);
RZ_AT(registration_record, module_register, 0x18);
RZ_AT(registration_record, value_4, 0x20);
RZ_AT(registration_record, identification_1, 0x24);
RZ_AT(registration_record, identification_2, 0x28);
RZ_AT(registration_record, value_15, 0x2C);
RZ_SIZE(registration_record, 48);

typedef struct image_information {
    char tag[24];                       /* "ZAQ_Image_Information=" and two zeros */
    uint32_t magic;                     /* 0xB0BDEBED */
    uint32_t value_8;
    char release[6];                    /* "d.dd" */
    char release_identifier[20];
    char build_date[30];                /* "Mmm dd yyyy" */
    registration_record **registration_list;   /* null-terminated */
    const char *legal_notice;
    char level[8];                      /* "001" */
} image_information;
RZ_AT(image_information, magic, 0x18);
RZ_AT(image_information, value_8, 0x1C);
RZ_AT(image_information, release, 0x20);
RZ_AT(image_information, release_identifier, 0x26);
RZ_AT(image_information, build_date, 0x3A);
RZ_AT(image_information, registration_list, 0x58);
RZ_AT(image_information, legal_notice, 0x60);
RZ_AT(image_information, level, 0x68);
RZ_SIZE(image_information, 0x70);

#define RZ_IMAGE_MAGIC 0xB0BDEBEDu

/* The entry points: a function type per entry and the module_vector that
 * holds them, both expanded from the one entry list. */
#define RZ_MODULE_ENTRY(slot, name, result, args) typedef result(*name##_fn) args;
#define RZ_MODULE_ENTRY_AGAIN(slot, name, function)
#include "module_entries.def"
#undef RZ_MODULE_ENTRY
#undef RZ_MODULE_ENTRY_AGAIN

typedef struct module_vector {
    uint64_t host_words[4];             /* the host's; the module never touches them */
#define RZ_MODULE_ENTRY(slot, name, result, args) name##_fn name;
#define RZ_MODULE_ENTRY_AGAIN(slot, name, function) function##_fn name;
#include "module_entries.def"
#undef RZ_MODULE_ENTRY
#undef RZ_MODULE_ENTRY_AGAIN
    uint64_t trailing_zero[2];
} module_vector;

#define RZ_ENTRY_AT(slot, name) RZ_AT(module_vector, name, 0x20 + 8 * (slot));
#define RZ_MODULE_ENTRY(slot, name, result, args) RZ_ENTRY_AT(slot, name)
#define RZ_MODULE_ENTRY_AGAIN(slot, name, function) RZ_ENTRY_AT(slot, name)
#include "module_entries.def"
#undef RZ_MODULE_ENTRY
#undef RZ_MODULE_ENTRY_AGAIN
#undef RZ_ENTRY_AT

#define RZ_MODULE_ENTRY(slot, name, result, args) + 1
#define RZ_MODULE_ENTRY_AGAIN(slot, name, function) + 1
enum { RZ_SLOT_COUNT = 0            /* module_vector entry points */
#include "module_entries.def"
};
#undef RZ_MODULE_ENTRY
#undef RZ_MODULE_ENTRY_AGAIN
RZ_AT(module_vector, trailing_zero, 0x20 + 8 * RZ_SLOT_COUNT);
RZ_SIZE(module_vector, 128);

/* The one exported function. */
typedef image_information *(*rid_ovad_fn)(host_vector *host, void *module_data);
#define RZ_ENTRY_NAME "rid_ovad"

#ifdef __cplusplus
}
#endif

#endif
