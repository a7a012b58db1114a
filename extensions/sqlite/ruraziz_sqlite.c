/*
 * ruraziz for SQLite: LIKE with the module's semantics, and sounds_like().
 *
 *     sqlite> .load /usr/lib/ruraziz/ruraziz_sqlite
 *     sqlite> SELECT 'abc  ' LIKE 'a%c', 'ABC' LIKE 'abc', sounds_like('Robert', 'Rupert');
 *     1|0|1
 *
 * like(P,S) and like(P,S,E) replace SQLite's own, so `S LIKE P [ESCAPE E]`
 * is case-sensitive, counts one "_" per 16-bit unit, ignores trailing blanks
 * of S, and reports a misused escape as an SQL error in the module's words.
 * The module is the ruraziz.so beside this file, or else the installed one.
 * PRAGMA case_sensitive_like puts SQLite's own like() back; load again after it.
 * The extension carries its own copy of the host runtime: a program that
 * embeds the runtime as well must not open the same module file through it,
 * since the module keeps one host vector per loaded file.
 *
 * Each statement keeps one compiled pattern per pattern value: the module's
 * cache slot lives in SQLite's auxiliary data of the pattern argument and is
 * released when SQLite drops that data. The slots' blocks come from one pool
 * per connection (a connection serves one thread at a time), taken from
 * sqlite3_malloc so that they count in SQLite's own memory figures. A
 * refused block interrupts the module; the call then fails with SQLITE_NOMEM
 * and the connection's pool, with every slot in it, is replaced.
 */
#define _GNU_SOURCE
#include "extensions/like_site.h"

#include <ruraziz/host.h>

#include <dlfcn.h>
#include <pthread.h>
#include <setjmp.h>
#include <sqlite3ext.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

SQLITE_EXTENSION_INIT1

/* What the functions of one connection share. */
typedef struct connection {
    int references;                 /* function registrations and live sites */
    rzh_module *module;
    rzh_pool *pool;                 /* null after a fatal error until the next call */
    uint64_t generation;            /* counts pools replaced; sites of older ones are void */
} connection;

/* The auxiliary data of a pattern argument. */
typedef struct pattern_site {
    connection *owner;
    uint64_t generation;
    like_site like;
    int32_t pattern_length;
    char pattern[];                 /* the pattern's text, which every later row shares */
} pattern_site;

static void connection_release(void *data) {
    connection *c = data;
    if (--c->references > 0) return;
    rzh_pool_destroy(c->pool);
    rzh_module_close(c->module);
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

static void connection_discard_pool(connection *c) {
    rzh_pool_destroy(c->pool);
    c->pool = NULL;
    c->generation++;
}

static void site_release(void *data) {
    pattern_site *site = data;
    connection *c = site->owner;
    if (site->like.slot && site->generation == c->generation) {
        int unused;
        rzh_like(c->module, c->pool, NULL, 0, NULL, 0, NULL, 0, LIKE_MODE_RELEASE,
                 &site->like.slot, &unused);
    }
    sqlite3_free(site);
    connection_release(c);
}

/* A new site for this pattern value (*fresh), set as its auxiliary data
 * once the call is done. */
static pattern_site *new_site(connection *c, const char *pattern, int32_t pattern_length,
                              bool *fresh) {
    pattern_site *site = sqlite3_malloc64(sizeof *site + (sqlite3_uint64)pattern_length + 1);
    *fresh = site != NULL;
    if (!site) return NULL;
    memset(site, 0, sizeof *site);
    memcpy(site->pattern, pattern, (size_t)pattern_length);
    site->pattern[pattern_length] = '\0';
    site->pattern_length = pattern_length;
    site->owner = c;
    site->generation = c->generation;
    c->references++;
    return site;
}

/* The arguments of one LIKE call, as the module takes them. */
typedef struct like_call {
    const char *subject, *pattern, *escape;
    int32_t subject_length, pattern_length, escape_length;
} like_call;

/* Where a fatal error in the module jumps to: the running call's frame.
 * The runtime is the process's one shared copy, which the program around
 * the engine may use too: the handler is set for each call and the one it
 * replaced is put back after it. */
typedef struct thread_fatal {
    jmp_buf *on_fatal;
} thread_fatal;

static _Thread_local thread_fatal fatal_of_thread;

static void jump_back(void *user, uint32_t code) {
    (void)user, (void)code;
    longjmp(*fatal_of_thread.on_fatal, 1);
}

/* RZH_ERROR_NO_MEMORY when the module was interrupted: the pool and the
 * slot are then in an unknown state. */
static rzh_result run_like(connection *c, rzh_pool *pool, pattern_site *site,
                           const like_call *call, int32_t mode, int *matched) {
    jmp_buf on_fatal;
    void *outer_user = NULL;
    const rzh_fatal_fn outer = rzh_fatal_handler(&outer_user);
    rzh_set_fatal_handler(jump_back, NULL);
    fatal_of_thread.on_fatal = &on_fatal;
    if (setjmp(on_fatal)) {
        rzh_set_fatal_handler(outer, outer_user);
        return RZH_ERROR_NO_MEMORY;
    }
    const rzh_result result = rzh_like(c->module, pool, call->subject, call->subject_length,
                                       call->pattern, call->pattern_length, call->escape,
                                       call->escape_length, mode, &site->like.slot, matched);
    rzh_set_fatal_handler(outer, outer_user);
    return result;
}

static const char *text_of(sqlite3_value *value, int32_t *length) {
    const char *text = (const char *)sqlite3_value_text(value);
    *length = sqlite3_value_bytes(value);
    return text;
}

static bool pattern_too_long(sqlite3_context *context, sqlite3_value *pattern) {
    int limit = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    return sqlite3_value_bytes(pattern) > limit;
}

/* The subject and escape of a like() call; false for a NULL (or no memory
 * for a text). */
static bool read_subject_and_escape(int argc, sqlite3_value **argv, like_call *call) {
    call->escape = NULL;
    call->escape_length = 0;
    call->subject = text_of(argv[1], &call->subject_length);
    if (argc == 3 && !(call->escape = text_of(argv[2], &call->escape_length))) return false;
    return call->subject != NULL;
}

/* The call's answer, and what the site must remember of it. */
static void finish_like(sqlite3_context *context, connection *c, pattern_site *site,
                        const like_call *call, rzh_result result, int matched) {
    if (result == RZH_ERROR_NO_MEMORY) {
        connection_discard_pool(c);
        like_site_forget(&site->like);
    }
    like_site_note(&site->like, call->escape, call->escape_length, result);
    if (result == RZH_OK) sqlite3_result_int(context, matched);
    else if (result == RZH_ERROR_NO_MEMORY) sqlite3_result_error_nomem(context);
    else sqlite3_result_error(context, rzh_thread_message(), -1);
}

/* Every call but the reusing one: a new site, a new escape, a failed last
 * call, or a replaced pool. */
static void like_at_new_site(sqlite3_context *context, connection *c, pattern_site *kept,
                             const like_call *call) {
    rzh_pool *pool = connection_pool(c);
    bool fresh = false;
    pattern_site *site =
        pool ? (kept ? kept : new_site(c, call->pattern, call->pattern_length, &fresh)) : NULL;
    if (!site) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (site->generation != c->generation) like_site_forget(&site->like);
    site->generation = c->generation;
    int matched = 0;
    int32_t mode = like_site_mode(&site->like, call->escape, call->escape_length);
    rzh_result result = run_like(c, pool, site, call, mode, &matched);
    finish_like(context, c, site, call, result, matched);
    /* Last, and only for a new site (setting it again would release it):
     * SQLite may release the site at once. */
    if (fresh) sqlite3_set_auxdata(context, 0, site, site_release);
}

/* like(pattern, subject [, escape]): the order in which SQLite passes them.
 * SQLite keeps a pattern's auxiliary data only while the pattern argument is
 * one constant value, so a site that is there was made for this very
 * pattern, whose length was checked then and whose text it keeps; its
 * reusing row is the short path below. */
static void like_function(sqlite3_context *context, int argc, sqlite3_value **argv) {
    connection *c = sqlite3_user_data(context);
    pattern_site *site = sqlite3_get_auxdata(context, 0);
    like_call call;
    if (site) {
        call.pattern = site->pattern;
        call.pattern_length = site->pattern_length;
    } else {
        if (pattern_too_long(context, argv[0])) {
            sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
            return;
        }
        if (!(call.pattern = text_of(argv[0], &call.pattern_length))) return;
    }
    if (!read_subject_and_escape(argc, argv, &call)) return;
    if (!site || site->generation != c->generation || !c->pool
        || like_site_mode(&site->like, call.escape, call.escape_length) != LIKE_MODE_CACHED) {
        like_at_new_site(context, c, site, &call);
        return;
    }
    int matched = 0;
    rzh_result result = run_like(c, c->pool, site, &call, LIKE_MODE_CACHED, &matched);
    /* A reusing call that succeeds leaves the site as it was. */
    if (result == RZH_OK) sqlite3_result_int(context, matched);
    else finish_like(context, c, site, &call, result, matched);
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
    snprintf(path, size, "%s", RURAZIZ_INSTALLED_MODULE);
}

static const struct {
    const char *name;
    int arguments;
    void (*function)(sqlite3_context *, int, sqlite3_value **);
} functions[] = {
    {"like",        2, like_function},
    {"like",        3, like_function},
    {"sounds_like", 2, sounds_like_function},
};

static int register_functions(sqlite3 *db, connection *c, char **error) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    for (size_t i = 0; i < sizeof functions / sizeof functions[0]; i++) {
        c->references++;                /* dropped by SQLite, also on failure */
        int rc = sqlite3_create_function_v2(db, functions[i].name, functions[i].arguments, flags, c,
                                            functions[i].function, NULL, NULL, connection_release);
        if (rc != SQLITE_OK) {
            *error = sqlite3_mprintf("ruraziz: cannot define %s(): %s", functions[i].name,
                                     sqlite3_errmsg(db));
            return rc;
        }
    }
    return SQLITE_OK;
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

static int extension_init(sqlite3 *db, char **error, const sqlite3_api_routines *api) {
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
        rc = register_functions(db, c, error);
    }
    connection_release(c);
    return rc;
}

int sqlite3_rurazizsqlite_init(sqlite3 *db, char **error, const sqlite3_api_routines *api) {
    return extension_init(db, error, api);
}

/* The entry a caller gets without naming one. */
int sqlite3_extension_init(sqlite3 *db, char **error, const sqlite3_api_routines *api) {
    return extension_init(db, error, api);
}
