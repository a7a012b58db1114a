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

/* The site kept with this pattern value, or a new one (*fresh). */
static pattern_site *site_for(sqlite3_context *context, connection *c, bool *fresh) {
    pattern_site *site = sqlite3_get_auxdata(context, 0);
    *fresh = site == NULL;
    if (site) {
        if (site->generation != c->generation) like_site_forget(&site->like);
        site->generation = c->generation;
        return site;
    }
    site = sqlite3_malloc(sizeof *site);
    if (!site) return NULL;
    memset(site, 0, sizeof *site);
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
 * The runtime is linked into this extension alone, so the handler, set once
 * per thread, is only ever called during one of this file's calls. */
static _Thread_local struct {
    bool handler_set;
    jmp_buf *on_fatal;
} thread_fatal;

static void jump_back(void *user, uint32_t code) {
    (void)user, (void)code;
    longjmp(*thread_fatal.on_fatal, 1);
}

/* RZH_ERROR_NO_MEMORY when the module was interrupted: the pool and the
 * slot are then in an unknown state. */
static rzh_result run_like(connection *c, rzh_pool *pool, pattern_site *site,
                           const like_call *call, int *matched) {
    jmp_buf on_fatal;
    if (!thread_fatal.handler_set) {
        rzh_set_fatal_handler(jump_back, NULL);
        thread_fatal.handler_set = true;
    }
    thread_fatal.on_fatal = &on_fatal;
    if (setjmp(on_fatal)) return RZH_ERROR_NO_MEMORY;
    int32_t mode = like_site_mode(&site->like, call->escape, call->escape_length);
    return rzh_like(c->module, pool, call->subject, call->subject_length, call->pattern,
                    call->pattern_length, call->escape, call->escape_length, mode,
                    &site->like.slot, matched);
}

static const char *text_of(sqlite3_value *value, int32_t *length) {
    const char *text = (const char *)sqlite3_value_text(value);
    *length = sqlite3_value_bytes(value);
    return text;
}

static int pattern_too_long(sqlite3_context *context, sqlite3_value *pattern) {
    int limit = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    return sqlite3_value_bytes(pattern) > limit;
}

/* like(pattern, subject [, escape]): the order in which SQLite passes them. */
static void like_function(sqlite3_context *context, int argc, sqlite3_value **argv) {
    connection *c = sqlite3_user_data(context);
    if (pattern_too_long(context, argv[0])) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    like_call call = {.escape = NULL, .escape_length = 0};
    call.pattern = text_of(argv[0], &call.pattern_length);
    call.subject = text_of(argv[1], &call.subject_length);
    if (argc == 3 && !(call.escape = text_of(argv[2], &call.escape_length))) return;
    if (!call.pattern || !call.subject) return;     /* NULL, or no memory for the text */

    rzh_pool *pool = connection_pool(c);
    bool fresh = false;
    pattern_site *site = pool ? site_for(context, c, &fresh) : NULL;
    if (!site) {
        sqlite3_result_error_nomem(context);
        return;
    }
    int matched = 0;
    rzh_result result = run_like(c, pool, site, &call, &matched);
    if (result == RZH_ERROR_NO_MEMORY) {
        connection_discard_pool(c);
        like_site_forget(&site->like);
    }
    like_site_note(&site->like, call.escape, call.escape_length, result);

    if (result == RZH_OK) sqlite3_result_int(context, matched);
    else if (result == RZH_ERROR_NO_MEMORY) sqlite3_result_error_nomem(context);
    else sqlite3_result_error(context, rzh_thread_message(), -1);
    /* Last, and only for a new site (setting it again would release it):
     * SQLite may release the site at once. */
    if (fresh) sqlite3_set_auxdata(context, 0, site, site_release);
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
