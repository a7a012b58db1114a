/*
 * ruraziz for SQLite: the module's LIKE and sounds-like as SQL functions.
 *
 *     sqlite> .load /usr/lib/ruraziz/ruraziz_sqlite
 *     sqlite> SELECT ruraziz_like('abc  ', 'a%c'), ruraziz_like('ABC', 'abc'),
 *        ...>        ruraziz_ilike('STRASSE', 'straße'), sounds_like('Robert', 'Rupert');
 *     1|0|1|1
 *
 * Loading the extension adds functions under names of their own and changes
 * nothing SQLite already means: ruraziz_like(x, p [, e]) is x matched
 * against p with the module's rules (case-sensitive, one "_" per 16-bit
 * unit, trailing blanks of x ignored, a misused escape an SQL error in the
 * module's words); ruraziz_ilike(x, p [, e]), the same on the three texts
 * case-folded (the runtime's Unicode folding, which ruraziz-host's ILIKE
 * uses too: 'ß' and "SS" are "ss"); and sounds_like(a, b). All are
 * deterministic, so indexes, generated columns and CHECK constraints may
 * use them; a database using them then says "no such function" wherever it
 * is used without the extension, rather than answering otherwise.
 *
 * The second entry point, sqlite3_rurazizlike_init, also puts the module's
 * LIKE in place of SQLite's like(), so that `x LIKE p [ESCAPE e]` takes the
 * module's rules; asked for by name:
 *
 *     sqlite> .load /usr/lib/ruraziz/ruraziz_sqlite sqlite3_rurazizlike_init
 *
 * That like() is direct-only: no view, trigger, index, CHECK constraint or
 * generated column can use it, since they would hold answers that depend
 * on whether the extension happens to be loaded. PRAGMA case_sensitive_like
 * puts SQLite's own like() back, with the pragma's case rule.
 *
 * The module is the ruraziz.so beside this file, or else the installed one;
 * the extension runs it through the process's one shared host runtime.
 *
 * Each statement keeps one prepared LIKE site (rzh_like_site) per pattern
 * value, in SQLite's auxiliary data of the pattern argument, released when
 * SQLite drops that data; a row with another escape than the site was made
 * with makes it again. The connection remembers the call that ran last and
 * its site, so that the next row of that call asks SQLite for nothing but
 * the subject; an escape that SQLite keeps as one constant value is not
 * read again. The sites' blocks come from one pool per connection
 * (a connection serves one thread at a time), taken from sqlite3_malloc so
 * that they count in SQLite's own memory figures. A row whose subject fits
 * the site's buffer takes no block and runs unguarded; any other call may
 * meet a refused block, which interrupts the module: the call then fails
 * with SQLITE_NOMEM and the connection's pool, with every site in it, is
 * replaced. ruraziz_ilike's site is made from the folded pattern and
 * escape, once per pattern value; its rows fold the subject into a buffer
 * the connection keeps.
 */
#define _GNU_SOURCE
#include "extensions/fold_capacity.h"
#include "extensions/like_site.h"

#include <ruraziz/host.h>

#include <dlfcn.h>
#include <pthread.h>
#include <setjmp.h>
#include <sqlite3ext.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* The routines' table is this file's own: hidden, so that reading it is
 * one load rather than one through the GOT. */
#pragma GCC visibility push(hidden)
SQLITE_EXTENSION_INIT1
#pragma GCC visibility pop

typedef struct pattern_site pattern_site;

/* A text and its length in bytes. */
typedef struct like_text {
    const char *bytes;
    int32_t length;
} like_text;

/* A buffer of case-folded text, grown as needed and kept. */
typedef struct fold_buffer {
    char *bytes;
    int32_t capacity;
} fold_buffer;

/* ruraziz_ilike's folded subject, and its folded pattern or escape (the
 * pattern is copied into its site before the escape is folded). */
enum { FOLDED_SUBJECT, FOLDED_ARGUMENT, FOLD_BUFFERS };

/* What the functions of one connection share. */
typedef struct connection {
    int references;                 /* function registrations and live sites */
    rzh_module *module;
    rzh_pool *pool;                 /* null after a fatal error until the next call */
    uint64_t generation;            /* counts pools replaced; sites of older ones are void */
    /* The call that ran last (SQLite gives each function call of a
     * statement a context of its own, kept as long as the statement) and
     * its pattern's site, of this pool and with no escape or a constant
     * one: its next row finds the site here rather than asking SQLite.
     * Cleared when that site goes, its escape turns out not constant, or
     * the pool is replaced. */
    const sqlite3_context *last_call;
    pattern_site *last_site;
    fold_buffer folded[FOLD_BUFFERS];
} connection;

/* The auxiliary data of a pattern argument: the runtime's prepared site for
 * the pattern, made anew when the escape changes. With an escape argument
 * it is the escape's auxiliary data too, which SQLite drops as soon as the
 * escape is not one constant value: while SQLite keeps it, every row has
 * the escape the site was made with, and need not read it. */
struct pattern_site {
    connection *owner;
    int references;                 /* the pattern's auxiliary data, and the escape's */
    bool escape_constant;           /* SQLite keeps the escape's auxiliary data */
    int answer;                     /* the last row's: not on the stack, so that a row
                                     * ends by jumping to sqlite3_result_int */
    uint64_t generation;            /* of the pool like.site lives in */
    like_prepared like;
    int32_t pattern_length;
    char pattern[];                 /* the pattern's text, to make the site again */
};

static void connection_release(void *data) {
    connection *c = data;
    if (--c->references > 0) return;
    rzh_pool_destroy(c->pool);
    rzh_module_close(c->module);
    for (int i = 0; i < FOLD_BUFFERS; i++) sqlite3_free(c->folded[i].bytes);
    sqlite3_free(c);
}

static void *pool_allocate(void *user, size_t size) {
    (void)user;
    return sqlite3_malloc64(size);
}

static void pool_release(void *user, void *block, size_t size) {
    (void)user, (void)size;
    sqlite3_free(block);
}

static const rzh_allocator sqlite_memory = {pool_allocate, pool_release, NULL};

static rzh_pool *connection_pool(connection *c) {
    if (!c->pool && rzh_pool_create_with(&sqlite_memory, &c->pool) != RZH_OK) c->pool = NULL;
    return c->pool;
}

static void forget_last_call(connection *c) {
    c->last_call = NULL;
    c->last_site = NULL;
}

static void connection_discard_pool(connection *c) {
    rzh_pool_destroy(c->pool);
    c->pool = NULL;
    c->generation++;
    forget_last_call(c);
}

/* The prepared site, unless it went with a discarded pool. */
static void destroy_prepared(pattern_site *site) {
    if (site->like.site && site->generation == site->owner->generation)
        rzh_like_site_destroy(site->like.site);
    like_prepared_forget(&site->like);
}

static void site_unreference(pattern_site *site) {
    if (--site->references > 0) return;
    connection *c = site->owner;
    sqlite3_free(site);
    connection_release(c);
}

/* SQLite drops the pattern's auxiliary data: the statement is reset or
 * done, or the pattern is not one constant value. */
static void pattern_dropped(void *data) {
    pattern_site *site = data;
    if (site->owner->last_site == site) forget_last_call(site->owner);
    destroy_prepared(site);
    site_unreference(site);
}

/* SQLite drops the escape's: from the next row on, the escape is read,
 * and the site is no longer the connection's last call's, whose rows read
 * no escape. */
static void escape_dropped(void *data) {
    pattern_site *site = data;
    site->escape_constant = false;
    if (site->owner->last_site == site) forget_last_call(site->owner);
    site_unreference(site);
}

/* A new site for this pattern value, with no prepared site yet. */
static pattern_site *new_site(connection *c, const char *pattern, int32_t pattern_length) {
    pattern_site *site = sqlite3_malloc64(sizeof *site + (sqlite3_uint64)pattern_length + 1);
    if (!site) return NULL;
    memset(site, 0, sizeof *site);
    memcpy(site->pattern, pattern, (size_t)pattern_length);
    site->pattern[pattern_length] = '\0';
    site->pattern_length = pattern_length;
    site->owner = c;
    site->references = 1;
    site->generation = c->generation;
    c->references++;
    return site;
}

/* Where a fatal error in the module jumps to: the running call's frame.
 * The runtime is the process's one shared copy, which the program around
 * the engine may use too: the handler is set for each guarded call and the
 * one it replaced is put back after it. */
typedef struct thread_fatal {
    jmp_buf *on_fatal;
} thread_fatal;

static _Thread_local thread_fatal fatal_of_thread;

static void jump_back(void *user, uint32_t code) {
    (void)user, (void)code;
    longjmp(*fatal_of_thread.on_fatal, 1);
}

/* Subjects of fewer bytes fit the buffer of a site made with this margin,
 * so that a statement's first rows need not be guarded either. */
static const char margin[] = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijk";

/* A row that may need a block: with make, a new prepared site for the
 * pattern and made_escape (the escape, or its folding; the site is kept
 * under the escape's own key), its buffer grown by the margin first, then
 * the match. RZH_ERROR_NO_MEMORY when the module was interrupted: the pool
 * and every site in it are then in an unknown state. */
static rzh_result guarded_match(connection *c, rzh_pool *pool, pattern_site *site, bool make,
                                const char *subject, int32_t subject_length, const char *escape,
                                int32_t escape_length, const like_text *made_escape, int *matched) {
    jmp_buf on_fatal;
    void *outer_user = NULL;
    const rzh_fatal_fn outer = rzh_fatal_handler(&outer_user);
    rzh_set_fatal_handler(jump_back, NULL);
    fatal_of_thread.on_fatal = &on_fatal;
    if (setjmp(on_fatal)) {
        rzh_set_fatal_handler(outer, outer_user);
        return RZH_ERROR_NO_MEMORY;
    }
    rzh_result result = RZH_OK;
    if (make) {
        result = rzh_like_site_create(c->module, pool, site->pattern, site->pattern_length,
                                      made_escape->bytes, made_escape->length, &site->like.site);
        if (result == RZH_OK) {
            site->like.escape_key = rzh_escape_key(escape, escape_length);
            int unused;
            result = rzh_like_site_match(site->like.site, margin, (int32_t)sizeof margin - 1, &unused);
            if (result == RZH_OK) like_prepared_note_fit(&site->like, margin, (int32_t)sizeof margin - 1);
        }
    }
    if (result == RZH_OK) result = rzh_like_site_match(site->like.site, subject, subject_length, matched);
    rzh_set_fatal_handler(outer, outer_user);
    return result;
}

static const char *text_of(sqlite3_value *value, int32_t *length) {
    const char *text = (const char *)sqlite3_value_text(value);
    *length = sqlite3_value_bytes(value);
    return text;
}

/* The case folding of text in the connection's buffer which, its length
 * in *length; null after setting the call's error (no memory, or a
 * runtime without the folding). The buffer grows to what the runtime asks
 * (fold_capacity), so a second call only follows a longer text than any
 * before. */
static const char *folded(sqlite3_context *context, connection *c, int which, const char *text,
                          int32_t *length) {
    fold_buffer *b = &c->folded[which];
    int32_t needed = 0;
    rzh_result result = rzh_case_fold(text, *length, b->bytes, b->capacity, &needed);
    if (result == RZH_ERROR_SHORT_BUFFER) {
        const int32_t capacity = fold_capacity(b->capacity, needed);
        char *grown = sqlite3_realloc64(b->bytes, (sqlite3_uint64)capacity);
        if (!grown) {
            sqlite3_result_error_nomem(context);
            return NULL;
        }
        b->bytes = grown;
        b->capacity = capacity;
        result = rzh_case_fold(text, *length, b->bytes, b->capacity, &needed);
    }
    if (result != RZH_OK) {
        sqlite3_result_error(context, rzh_thread_message(), -1);
        return NULL;
    }
    *length = needed;
    return needed ? b->bytes : "";
}

/* The subject as the site matches it: as it is, or (ruraziz_ilike) folded.
 * Null for a NULL subject, whose answer is NULL, or after the error. */
static inline const char *subject_of(sqlite3_context *context, connection *c, sqlite3_value *value,
                                     bool fold, int32_t *length) {
    const char *subject = text_of(value, length);
    return fold && subject ? folded(context, c, FOLDED_SUBJECT, subject, length) : subject;
}

static bool pattern_too_long(sqlite3_context *context, sqlite3_value *pattern) {
    int limit = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    return sqlite3_value_bytes(pattern) > limit;
}

/* Every row but the short one below: the site's first, one whose escape
 * differs from the one the prepared site was made with, one after a failed
 * row or a replaced pool, or one whose subject may outgrow the site's
 * buffer. Each may need a block, so runs guarded. */
static __attribute__((noinline)) void like_at_kept_site(sqlite3_context *context, connection *c,
                                                        pattern_site *site, const char *subject,
                                                        int32_t subject_length, const char *escape,
                                                        int32_t escape_length, bool fold) {
    rzh_pool *pool = connection_pool(c);
    if (!pool) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (site->generation != c->generation) like_prepared_forget(&site->like);
    site->generation = c->generation;
    const bool make = !site->like.site || site->like.escape_key != rzh_escape_key(escape, escape_length);
    like_text made_escape = {escape, escape_length};
    if (make && fold && escape
        && !(made_escape.bytes = folded(context, c, FOLDED_ARGUMENT, escape, &made_escape.length)))
        return;
    if (make) destroy_prepared(site);
    int matched = 0;
    rzh_result result = guarded_match(c, pool, site, make, subject, subject_length, escape,
                                      escape_length, &made_escape, &matched);
    if (result == RZH_OK) {
        /* The subject fitted now: a longer one raises the bound. */
        like_prepared_note_fit(&site->like, subject, subject_length);
        sqlite3_result_int(context, matched);
        return;
    }
    if (result == RZH_ERROR_NO_MEMORY) {
        /* The pool goes, and every prepared site of the connection with it. */
        connection_discard_pool(c);
        like_prepared_forget(&site->like);
        sqlite3_result_error_nomem(context);
        return;
    }
    /* An escape error is the create's, which made no site. */
    like_prepared_forget(&site->like);
    sqlite3_result_error(context, rzh_thread_message(), -1);
}

/* A row for a site whose subject fits its buffer and whose escape is the
 * one it was made with: it takes no block, so runs unguarded. api is
 * SQLite's routines (sqlite3_api). */
static inline __attribute__((always_inline)) void match_at_ready_site(
    const sqlite3_api_routines *api, sqlite3_context *context, pattern_site *site,
    const char *subject, int32_t subject_length) {
    if (rzh_like_site_match(site->like.site, subject, subject_length, &site->answer) == RZH_OK)
        api->result_int(context, site->answer);
    else
        api->result_error(context, rzh_thread_message(), -1);
}

/* The first call of a pattern value: its length checked, and a site made,
 * set as the pattern's auxiliary data once the call is done (with an
 * escape, as the escape's too). */
static __attribute__((noinline)) void like_at_no_site(sqlite3_context *context, int argc,
                                                      sqlite3_value **argv, int pattern_argument,
                                                      connection *c, bool fold) {
    if (pattern_too_long(context, argv[pattern_argument])) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    int32_t pattern_length, subject_length, escape_length = 0;
    const char *escape = NULL;
    const char *pattern = text_of(argv[pattern_argument], &pattern_length);
    if (!pattern) return;
    const char *subject = subject_of(context, c, argv[1 - pattern_argument], fold, &subject_length);
    if (!subject) return;
    if (argc == 3 && !(escape = text_of(argv[2], &escape_length))) return;
    if (fold && !(pattern = folded(context, c, FOLDED_ARGUMENT, pattern, &pattern_length))) return;
    pattern_site *site = new_site(c, pattern, pattern_length);
    if (!site) {
        sqlite3_result_error_nomem(context);
        return;
    }
    c->last_call = context;
    c->last_site = site;
    like_at_kept_site(context, c, site, subject, subject_length, escape, escape_length, fold);
    if (argc == 3) {
        /* Dropped at once, when SQLite cannot keep it. */
        site->escape_constant = true;
        site->references++;
        sqlite3_set_auxdata(context, 2, site, escape_dropped);
    }
    /* Last: SQLite may release the site at once. */
    sqlite3_set_auxdata(context, pattern_argument, site, pattern_dropped);
}

/* A row of a call other than the connection's last one, or one that may
 * need a block, or whose escape may have changed: the site from SQLite's
 * auxiliary data, which SQLite keeps only while the pattern argument is
 * one constant value, so a site that is there was made for this very
 * pattern, whose length was checked then and whose text it keeps. */
static __attribute__((noinline)) void like_at_other_call(sqlite3_context *context, int argc,
                                                         sqlite3_value **argv,
                                                         int pattern_argument, bool fold) {
    connection *c = sqlite3_user_data(context);
    pattern_site *site = sqlite3_get_auxdata(context, pattern_argument);
    if (!site) {
        like_at_no_site(context, argc, argv, pattern_argument, c, fold);
        return;
    }
    const char *escape = NULL;
    int32_t subject_length, escape_length = 0;
    const char *subject = subject_of(context, c, argv[1 - pattern_argument], fold, &subject_length);
    if (!subject) return;
    if (argc == 3 && !(escape = text_of(argv[2], &escape_length))) return;
    if (argc == 2 || site->escape_constant) {
        c->last_call = context;
        c->last_site = site;
    }
    if (site->generation == c->generation
        && like_prepared_ready(&site->like, escape, escape_length, subject_length)) {
        match_at_ready_site(sqlite3_api, context, site, subject, subject_length);
        return;
    }
    like_at_kept_site(context, c, site, subject, subject_length, escape, escape_length, fold);
}

/* One call, the pattern being argument pattern_argument and the subject the
 * other of the first two; with fold, ruraziz_ilike's, whose site was made
 * from the folded pattern and escape and matches the folded subject. The
 * short path, and the common one: the connection's last call again (its
 * site is of the current pool, and its escape, if any, a constant one) and
 * a subject that fits the site's buffer. SQLite's routines are called
 * through a copy of their table's address, which never changes, so that it
 * is read once. */
static inline __attribute__((always_inline)) void like_call_at(sqlite3_context *context, int argc,
                                                               sqlite3_value **argv,
                                                               int pattern_argument, bool fold) {
    const sqlite3_api_routines *const api = sqlite3_api;
    connection *c = api->user_data(context);
    if (c->last_call == context) {
        pattern_site *site = c->last_site;
        /* The argument read again from argv, which is kept anyway, rather
         * than kept in a register of its own. */
        const char *subject = (const char *)api->value_text(argv[1 - pattern_argument]);
        int32_t subject_length = api->value_bytes(argv[1 - pattern_argument]);
        if (fold && subject && !(subject = folded(context, c, FOLDED_SUBJECT, subject, &subject_length)))
            return;
        if (subject && subject_length < site->like.fits_below) {
            match_at_ready_site(api, context, site, subject, subject_length);
            return;
        }
    }
    like_at_other_call(context, argc, argv, pattern_argument, fold);
}

/* ruraziz_like(subject, pattern [, escape]), and like(pattern, subject [,
 * escape]), the order in which SQLite passes the operands of `subject LIKE
 * pattern [ESCAPE escape]`: a function for each argument count, so that a
 * call without an escape carries no code for one. */
static void ruraziz_like_function(sqlite3_context *context, int argc, sqlite3_value **argv) {
    (void)argc;
    like_call_at(context, 2, argv, 1, false);
}

static void ruraziz_like_escape_function(sqlite3_context *context, int argc, sqlite3_value **argv) {
    (void)argc;
    like_call_at(context, 3, argv, 1, false);
}

static void like_function(sqlite3_context *context, int argc, sqlite3_value **argv) {
    (void)argc;
    like_call_at(context, 2, argv, 0, false);
}

static void like_escape_function(sqlite3_context *context, int argc, sqlite3_value **argv) {
    (void)argc;
    like_call_at(context, 3, argv, 0, false);
}

/* ruraziz_ilike(subject, pattern [, escape]): the three case-folded, then
 * the module's LIKE, as ruraziz-host's ILIKE. */
static void ruraziz_ilike_function(sqlite3_context *context, int argc, sqlite3_value **argv) {
    (void)argc;
    like_call_at(context, 2, argv, 1, true);
}

static void ruraziz_ilike_escape_function(sqlite3_context *context, int argc, sqlite3_value **argv) {
    (void)argc;
    like_call_at(context, 3, argv, 1, true);
}

static void sounds_like_function(sqlite3_context *context, int argc, sqlite3_value **argv) {
    (void)argc;
    connection *c = sqlite3_user_data(context);
    int32_t first_length, second_length;
    const char *first = text_of(argv[0], &first_length);
    const char *second = text_of(argv[1], &second_length);
    if (!first || !second) return;
    int alike = 0;
    if (rzh_sounds_like(c->module, first, first_length, second, second_length, &alike) == RZH_OK)
        sqlite3_result_int(context, alike);
    else
        sqlite3_result_error(context, rzh_thread_message(), -1);
}

/* ruraziz.so in the directory this extension was loaded from, if it is
 * there, else the installed module. */
static void module_path(char *path, size_t size) {
    Dl_info self;
    if (dladdr((void *)module_path, &self) && self.dli_fname) {
        const char *slash = strrchr(self.dli_fname, '/');
        int directory = slash ? (int)(slash - self.dli_fname) : 1;
        snprintf(path, size, "%.*s/ruraziz.so", directory, slash ? self.dli_fname : ".");
        if (access(path, R_OK) == 0) return;
    }
    /* This build's install prefix, or its packages'; the first when neither
     * holds one, whose path the error then names. */
    const char *installed = access(RURAZIZ_INSTALLED_MODULE, R_OK) != 0 &&
                                    access(RURAZIZ_PACKAGED_MODULE, R_OK) == 0
                                ? RURAZIZ_PACKAGED_MODULE
                                : RURAZIZ_INSTALLED_MODULE;
    snprintf(path, size, "%s", installed);
}

typedef struct function_entry {
    const char *name;
    int arguments;
    int flags;
    void (*function)(sqlite3_context *, int, sqlite3_value **);
} function_entry;

/* Deterministic and innocuous: schema objects and untrusted schemas may use
 * them, as they may SQLite's own LIKE. */
enum { OWN_NAME = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS };

static const function_entry own_functions[] = {
    {"ruraziz_like", 2, OWN_NAME, ruraziz_like_function},
    {"ruraziz_like", 3, OWN_NAME, ruraziz_like_escape_function},
    {"ruraziz_ilike", 2, OWN_NAME, ruraziz_ilike_function},
    {"ruraziz_ilike", 3, OWN_NAME, ruraziz_ilike_escape_function},
    {"sounds_like",  2, OWN_NAME, sounds_like_function},
};

/* The override of like(): direct-only, so that nothing kept in a schema
 * can hold an answer that depends on it. */
enum { OVERRIDE = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY };

static const function_entry like_override[] = {
    {"like", 2, OVERRIDE, like_function},
    {"like", 3, OVERRIDE, like_escape_function},
};

static int register_functions(sqlite3 *db, connection *c, const function_entry *functions,
                              size_t count, char **error) {
    for (size_t i = 0; i < count; i++) {
        c->references++;                /* dropped by SQLite, also on failure */
        int rc = sqlite3_create_function_v2(db, functions[i].name, functions[i].arguments,
                                            functions[i].flags, c, functions[i].function, NULL,
                                            NULL, connection_release);
        if (rc != SQLITE_OK) {
            *error = sqlite3_mprintf("ruraziz: cannot define %s(): %s", functions[i].name,
                                     sqlite3_errmsg(db));
            return rc;
        }
    }
    return SQLITE_OK;
}

/* With writable_schema on, SQLite skips the schema objects that fail to
 * parse, as every object using LIKE does under the direct-only like(), and
 * later writes skip them too: an index misses rows, a CHECK or a stored
 * generated column is bypassed. The shell's .dump and .clone turn it on
 * with the pragma, .dbconfig through the C API. So a connection that loads
 * the override gets an authorizer that refuses the pragma, and refuses
 * every statement once the setting has been seen on (however it was set)
 * until PRAGMA writable_schema = RESET reads the schema again: such a
 * schema keeps failing loudly and the file stays whole. */
typedef struct schema_guard {
    sqlite3 *db;
    bool suspect;                   /* the schema may have been read with the setting on */
} schema_guard;

static bool turns_schema_writing_on(const char *value) {
    static const char *const off[] = {"0", "off", "false", "no", "reset"};
    if (!value) return false;
    for (size_t i = 0; i < sizeof off / sizeof off[0]; i++)
        if (sqlite3_stricmp(value, off[i]) == 0) return false;
    return true;
}

static int refuse_schema_writing(void *user, int action, const char *first, const char *second,
                                 const char *database, const char *trigger) {
    (void)database, (void)trigger;
    schema_guard *guard = user;
    const bool pragma = action == SQLITE_PRAGMA && sqlite3_stricmp(first, "writable_schema") == 0;
    if (pragma && turns_schema_writing_on(second)) return SQLITE_DENY;
    if (pragma && second && sqlite3_stricmp(second, "reset") == 0) {
        guard->suspect = false;
        return SQLITE_OK;
    }
    int writable = 0;
    sqlite3_db_config(guard->db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, -1, &writable);
    if (writable) guard->suspect = true;
    return guard->suspect && !pragma ? SQLITE_DENY : SQLITE_OK;
}

static int binary_order(void *user, int a_length, const void *a, int b_length, const void *b) {
    (void)user;
    const int n = a_length < b_length ? a_length : b_length;
    const int order = memcmp(a, b, (size_t)n);
    return order ? order : a_length - b_length;
}

/* The guard lives as long as the connection: SQLite frees it with a
 * collation of its own, which it drops only when the connection closes or
 * a later load defines it again (after that load has put its own guard in
 * place, so that no authorizer call meets a freed one). */
static int guard_schema(sqlite3 *db, char **error) {
    schema_guard *guard = sqlite3_malloc(sizeof *guard);
    if (!guard) return SQLITE_NOMEM;
    guard->db = db;
    guard->suspect = false;
    int rc = sqlite3_set_authorizer(db, refuse_schema_writing, guard);
    if (rc != SQLITE_OK) {
        sqlite3_free(guard);
    } else {
        /* On failure SQLite frees the guard itself. */
        rc = sqlite3_create_collation_v2(db, "ruraziz_schema_guard", SQLITE_UTF8, guard, binary_order,
                                         sqlite3_free);
        if (rc != SQLITE_OK) sqlite3_set_authorizer(db, NULL, NULL);
    }
    if (rc != SQLITE_OK) *error = sqlite3_mprintf("ruraziz: cannot guard the schema: %s", sqlite3_errmsg(db));
    return rc;
}

/* Every connection's load hands over the same routines; the first one is
 * kept, under a lock, since connections may load the extension from several
 * threads at once. */
static void keep_api(const sqlite3_api_routines *api) {
    static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&lock);
    if (!sqlite3_api) SQLITE_EXTENSION_INIT2(api);
    pthread_mutex_unlock(&lock);
}

static int extension_init(sqlite3 *db, char **error, const sqlite3_api_routines *api,
                          bool override_like) {
    keep_api(api);
    connection *c = sqlite3_malloc(sizeof *c);
    if (!c) return SQLITE_NOMEM;
    memset(c, 0, sizeof *c);
    c->references = 1;                  /* this function's, dropped below */
    char path[4096];
    module_path(path, sizeof path);
    int rc = SQLITE_OK;
    if (rzh_module_open(path, &c->module) != RZH_OK) {
        *error = sqlite3_mprintf("ruraziz: %s", rzh_thread_message());
        rc = SQLITE_ERROR;
    } else {
        rc = register_functions(db, c, own_functions,
                                sizeof own_functions / sizeof own_functions[0], error);
        if (rc == SQLITE_OK && override_like)
            rc = register_functions(db, c, like_override,
                                    sizeof like_override / sizeof like_override[0], error);
        /* A schema this connection read before holds its LIKE terms as made
         * with SQLite's like(), and the planner still matches them (a
         * partial index on x LIKE 'A%' would answer the new LIKE with the
         * old one's rows). Read it again, so that every schema object using
         * LIKE meets the direct-only one and fails. */
        if (rc == SQLITE_OK && override_like)
            rc = sqlite3_exec(db, "PRAGMA writable_schema = RESET", NULL, NULL, error);
        if (rc == SQLITE_OK && override_like) rc = guard_schema(db, error);
    }
    connection_release(c);
    return rc;
}

/* The entry a caller gets by the file's name or without naming one: the
 * functions under their own names, nothing else. */
int sqlite3_rurazizsqlite_init(sqlite3 *db, char **error, const sqlite3_api_routines *api) {
    return extension_init(db, error, api, false);
}

int sqlite3_extension_init(sqlite3 *db, char **error, const sqlite3_api_routines *api) {
    return extension_init(db, error, api, false);
}

/* The same, and the module's LIKE in place of SQLite's like(). */
int sqlite3_rurazizlike_init(sqlite3 *db, char **error, const sqlite3_api_routines *api) {
    return extension_init(db, error, api, true);
}
