/*
 * ruraziz host runtime: what a program links to use the module.
 *
 * The runtime loads ruraziz.so, gives it every host service it calls, and
 * offers the module's jobs as plain C calls: LIKE with a cache slot the
 * caller keeps, sounds-like, the WHERE clause listing and the expression
 * tree dump. It also has the Unicode case folding that a case-insensitive
 * LIKE compares, so that every host folds the same way. Every name starts with rzh_ (RZH_ for constants), and the
 * header includes only the C library's <stddef.h> and <stdint.h>: it takes
 * no name from the program that includes it. The records the module
 * shares by byte layout are in <ruraziz/ruraziz.h>, for a host that builds
 * its own vector or its own tree nodes.
 *
 * Results. Every call that can fail returns an rzh_result; rzh_result_text
 * gives its wording. The calling thread's last module status and message
 * (message 74 of a LIKE escape error, or a loader's reason) are kept per
 * thread: rzh_thread_status and rzh_thread_message.
 *
 * Threads. The runtime is thread-safe by construction: it keeps no
 * process-wide mutable state except the table of loaded modules, which is
 * locked. Everything a call needs (status, message, fatal handler, the
 * callbacks of a listing or dump) belongs to the calling thread. Objects
 * the caller creates have the thread rules written where they are
 * declared below.
 *
 * Plain C11 and C++.
 */
#ifndef RURAZIZ_HOST_H
#define RURAZIZ_HOST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version ------------------------------------------------------------ */

/*
 * The version of this header, which is the package's: the build takes its
 * project version from these three lines, and the shared library's soname
 * from the major. rzh_version gives the library's own, so a program can
 * tell the header it was built with from the library it runs with; a
 * library of the same major and a later minor keeps every call of this one.
 */
#define RZH_VERSION_MAJOR 1
#define RZH_VERSION_MINOR 1
#define RZH_VERSION_PATCH 0
#define RZH_VERSION_NUMBER (RZH_VERSION_MAJOR * 10000 + RZH_VERSION_MINOR * 100 + RZH_VERSION_PATCH)
#define RZH_QUOTE_(text) #text
#define RZH_QUOTE(text) RZH_QUOTE_(text)
#define RZH_VERSION_STRING RZH_QUOTE(RZH_VERSION_MAJOR.RZH_VERSION_MINOR.RZH_VERSION_PATCH)

/* The library's RZH_VERSION_STRING ("1.1.0") and RZH_VERSION_NUMBER (10100). */
const char *rzh_version(void);
int32_t rzh_version_number(void);

/* ---- Results ------------------------------------------------------------ */

typedef enum rzh_result {
    RZH_OK = 0,
    RZH_ERROR_ARGUMENT = 1,         /* a required pointer was null, or a count negative */
    RZH_ERROR_NO_MEMORY = 2,        /* a pool or the runtime could not get a block */
    RZH_ERROR_LOAD = 3,             /* the file could not be loaded */
    RZH_ERROR_NOT_A_MODULE = 4,     /* no rid_ovad, bad image block, or no registration */
    RZH_ERROR_ESCAPE_LENGTH = 5,    /* LIKE: the ESCAPE text is not exactly one character */
    RZH_ERROR_ESCAPE_SEQUENCE = 6,  /* LIKE: escape character before something else */
    RZH_ERROR_MODULE_STATUS = 7,    /* the module answered another negative status */
    RZH_ERROR_MISUSE = 8,           /* a LIKE site used against its rules (below) */
    RZH_ERROR_UNAVAILABLE = 9,      /* this runtime was built without what the call needs */
    RZH_ERROR_SHORT_BUFFER = 10     /* the output does not fit the buffer given */
} rzh_result;

/* The wording of a result; never null, a static text. */
const char *rzh_result_text(rzh_result result);

/* The calling thread's module status from its last call (0 when it set
 * none), for example RZH_STATUS_ESCAPE_LENGTH. */
int32_t rzh_thread_status(void);

/* The statuses of an invalid LIKE escape: escape character before
 * something else, ESCAPE text not one character. */
#define RZH_STATUS_ESCAPE_SEQUENCE ((int32_t)0x8001D048u)
#define RZH_STATUS_ESCAPE_LENGTH   ((int32_t)0x8001D049u)

/* The calling thread's last message, "" when its last call succeeded: the
 * module's message 74 in the host's wording after a LIKE escape error, the
 * reason after a failed rzh_module_open. Valid until the thread's next
 * call into the runtime. */
const char *rzh_thread_message(void);

/* ---- Fatal errors -------------------------------------------------------- */

/*
 * The module calls host_fatal_error when a pool refuses a block it must
 * have (code RZH_FATAL_NO_MEMORY or RZH_FATAL_NO_SEGMENT). The runtime hands
 * the code to the calling thread's handler, which must not return: the
 * module cannot go on. The default handler prints the code to stderr and
 * aborts; a handler that returns is treated the same way.
 *
 * The runtime sends one fault of the caller's the same way: a block
 * released into a pool that did not give it (a cache slot released
 * through another pool than it was filled from) is code
 * RZH_FATAL_FOREIGN_BLOCK, with the reason in rzh_thread_message; the
 * block cannot be given back, and the call cannot go on.
 *
 * An embedding program unwinds with longjmp back to its own call site:
 *
 *     static _Thread_local jmp_buf on_fatal;
 *     static void jump_back(void *user, uint32_t code) { (void)user; (void)code;
 *                                                         longjmp(on_fatal, 1); }
 *     ...
 *     rzh_set_fatal_handler(jump_back, NULL);
 *     if (setjmp(on_fatal)) {
 *         rzh_pool_destroy(pool);      (the interrupted call's blocks are in it)
 *         slot = NULL;                 (what the slot held is gone with the pool)
 *         pool = NULL;                 (make a new pool before the next call)
 *     } else {
 *         rzh_like(module, pool, ..., &slot, &matched);
 *     }
 *
 * The runtime holds no lock while the module runs and forgets the
 * interrupted call before it calls the handler, so jumping out is safe.
 * Discard the pool the interrupted call used, and every cache slot kept in
 * it: they may hold half-built records. Nothing else needs repair.
 */
typedef void (*rzh_fatal_fn)(void *user, uint32_t code);

#define RZH_FATAL_NO_MEMORY     0x3F8u          /* the module's: unit block, record, slot */
#define RZH_FATAL_NO_SEGMENT    0x80000803u     /* the module's: compiled pattern node */
#define RZH_FATAL_FOREIGN_BLOCK 0x52480001u     /* a block released into another pool */

/* Sets the calling thread's handler (null: the default). */
void rzh_set_fatal_handler(rzh_fatal_fn handler, void *user);

/* The calling thread's handler (null: the default) and, when user is not
 * null, its user pointer: a library that sets its own handler around its
 * calls puts the program's back afterwards, since a process has one
 * runtime, and one handler per thread, however many libraries use it. */
rzh_fatal_fn rzh_fatal_handler(void **user);

/* ---- Modules ------------------------------------------------------------- */

/*
 * A loaded module. One file path is loaded once however many times it is
 * opened: each rzh_module_open adds a user, each rzh_module_close takes one
 * away, and the last close unloads the file. Opening and closing are safe
 * from any thread. A module handle may be used from any number of threads
 * at once; close it only after every call through it has returned.
 */
typedef struct rzh_module rzh_module;

rzh_result rzh_module_open(const char *path, rzh_module **module);
/* null: nothing. A handle closed by its last user is stale: closing it
 * again is RZH_ERROR_ARGUMENT, and so is any call through it (until the
 * same path is opened again, which makes the handle live again). */
rzh_result rzh_module_close(rzh_module *module);

/* What the module's image block says: its release ("1.00") and build
 * date; "" (and RZH_ERROR_ARGUMENT as the thread's message) for a closed
 * module. */
const char *rzh_module_release(const rzh_module *module);
const char *rzh_module_build_date(const rzh_module *module);

/* ---- Pools --------------------------------------------------------------- */

/*
 * A pool gives the module its blocks: zero-filled, counted, and all freed
 * when the pool is destroyed. Make one per thread or per statement: a pool
 * is used by one thread at a time (several pools may be used at once), and
 * every cache slot filled from it lives in it.
 *
 * By default blocks come from malloc. A program with its own memory (an
 * arena, a database's memory context) passes an allocator: the pool object
 * itself and every block come from allocate and go back through release.
 */
typedef struct rzh_pool rzh_pool;

typedef struct rzh_allocator {
    void *(*allocate)(void *user, size_t size);          /* null: refused */
    void (*release)(void *user, void *block, size_t size);
    void *user;
} rzh_allocator;

rzh_result rzh_pool_create(rzh_pool **pool);
rzh_result rzh_pool_create_with(const rzh_allocator *allocator, rzh_pool **pool);
void rzh_pool_destroy(rzh_pool *pool);              /* null: nothing */

/* Refuse any block that would take the pool's live bytes past limit
 * (0: no limit). A refused block the module must have is a fatal error. */
void rzh_pool_set_limit(rzh_pool *pool, int64_t limit);

int64_t rzh_pool_live_blocks(const rzh_pool *pool);
int64_t rzh_pool_live_bytes(const rzh_pool *pool);

/* ---- LIKE ---------------------------------------------------------------- */

/*
 * Matches subject against pattern, texts in UTF-8 with their byte lengths.
 * escape is null for no escape character, otherwise its text and length.
 * mode is an enum rzh_like_mode: RZH_LIKE_MODE_CACHED keeps the compiled
 * pattern in *cache_slot (which starts null) and reuses it while the
 * pattern's escape stays the same; RZH_LIKE_MODE_TRANSIENT compiles and
 * forgets; RZH_LIKE_MODE_RECOMPILE compiles again into the slot;
 * RZH_LIKE_MODE_RELEASE frees the slot and sets it to null;
 * RZH_LIKE_MODE_PREPARE compiles only and answers whether the pattern is
 * valid. cache_slot may be null (then every mode but release works as
 * transient).
 *
 * *matched is 1 or 0. An invalid escape gives *matched 0 and
 * RZH_ERROR_ESCAPE_LENGTH or RZH_ERROR_ESCAPE_SEQUENCE, with the module's
 * status in rzh_thread_status and its message in rzh_thread_message, in
 * every mode.
 *
 * pool null: the module's own shared pool, which is locked and so safe
 * from several threads; slots filled from it must be released with pool
 * null too. A slot belongs to the pool it was filled from, and to one
 * thread at a time.
 */
enum rzh_like_mode {                /* the module's own mode numbers */
    RZH_LIKE_MODE_TRANSIENT = 0,
    RZH_LIKE_MODE_CACHED = 1,
    RZH_LIKE_MODE_RECOMPILE = 2,
    RZH_LIKE_MODE_RELEASE = 3,
    RZH_LIKE_MODE_PREPARE = 4
};

rzh_result rzh_like(const rzh_module *module, rzh_pool *pool,
                    const char *subject, int32_t subject_length,
                    const char *pattern, int32_t pattern_length,
                    const char *escape, int32_t escape_length,
                    int32_t mode, void **cache_slot, int *matched);

/* ---- Prepared LIKE sites ------------------------------------------------- */

/*
 * A LIKE site is one pattern and escape matched against many subjects, as
 * a query's call site is: rzh_like_site_create copies the pattern and the
 * escape, compiles the pattern once and builds the request once, and each
 * rzh_like_site_match then gives only the subject. A row reuses the
 * compiled pattern and takes no block while the subject fits the buffer
 * the site has grown (a longer one grows it once).
 *
 * Results as rzh_like's: an invalid escape is create's result (no site is
 * made), with the module's status and message as the thread's; a row
 * keeps the thread's status and message, and a block the module must have
 * and cannot get goes to the thread's fatal handler.
 *
 * The site's copies and its compiled pattern live in pool (null: the
 * module's shared pool), and go with it: after a fatal error the pool is
 * discarded, and every site in it. A site is used by one thread at a time
 * (a row writes into it); sites of one pool are used by the pool's
 * thread, sites of the shared pool from any thread. Destroy a site before
 * its pool and before the module's last close.
 *
 * Misuse. The runtime keeps every handle it gave pointing at memory of
 * its own while it is loaded, and answers RZH_ERROR_MISUSE (*matched 0,
 * the reason as the thread's message), never an answer, to:
 *   - a match or destroy of a site destroyed already, gone with its pool,
 *     or whose module's last user closed it (the site's blocks go with its
 *     pool even then);
 *   - a match or destroy while a row on the site runs on another thread:
 *     a row holds the site from its start to its end (one atomic
 *     compare-and-exchange), so no two rows on a site ever overlap and
 *     every row either answers rightly or is refused;
 *   - a match or destroy after a row that a fatal error cut short, until
 *     the pool is destroyed.
 * A handle is caught as ended until its record serves a new site: the
 * runtime takes the records of ended sites again oldest first, each only
 * once 256 others have ended after it; from then on the old handle is
 * that new site. A pointer the runtime never gave is not caught.
 */
typedef struct rzh_like_site rzh_like_site;

rzh_result rzh_like_site_create(const rzh_module *module, rzh_pool *pool,
                                const char *pattern, int32_t pattern_length,
                                const char *escape, int32_t escape_length,
                                rzh_like_site **site);
/* *matched is 1 or 0. */
rzh_result rzh_like_site_match(rzh_like_site *site, const char *subject,
                               int32_t subject_length, int *matched);
/* null: nothing, RZH_OK. */
rzh_result rzh_like_site_destroy(rzh_like_site *site);

/* ---- Case folding ------------------------------------------------------ */

/*
 * A case-insensitive LIKE is the module's LIKE on case-folded texts: the
 * subject, the pattern and the escape each folded with rzh_case_fold, then
 * matched with rzh_like or a LIKE site (fold a constant pattern once, with
 * its site). This is what ruraziz-host's ILIKE and the extensions'
 * ruraziz_ilike do, so all of them answer alike.
 *
 * Writes the full Unicode case folding of text (UTF-8, length bytes) to
 * out[0, capacity), not terminated: 'ß', "SS" and "ss" all fold to "ss",
 * a final sigma to sigma, KELVIN SIGN to 'k'. A byte that is not part of
 * a valid UTF-8 character is kept as it is. *needed is the folded text's
 * length in bytes, which is never more than RZH_CASE_FOLD_GROWTH times
 * length: a buffer of that size always fits.
 *
 * RZH_ERROR_SHORT_BUFFER: the folding is longer than capacity; out holds
 * nothing usable, *needed says how much to give the next call (capacity 0
 * and out null ask for the length only). RZH_ERROR_UNAVAILABLE: this
 * runtime was built without the Unicode library (ICU), and the thread's
 * message names its package. RZH_ERROR_ARGUMENT: a null text or out with a
 * length or capacity, a negative one, or needed null.
 *
 * Threads: any thread, any number at once; the call keeps nothing but the
 * thread's status and message, and needs no module.
 */
#define RZH_CASE_FOLD_GROWTH 3

rzh_result rzh_case_fold(const char *text, int32_t length, char *out, int32_t capacity,
                         int32_t *needed);

/* ---- Sounds-like --------------------------------------------------------- */

/* *alike is 1 when the two texts have the same sounds-like code. */
rzh_result rzh_sounds_like(const rzh_module *module,
                           const char *first, int32_t first_length,
                           const char *second, int32_t second_length, int *alike);

/* ---- Output callbacks ---------------------------------------------------- */

/* Receives one finished line of output, length bytes, no terminator; the
 * text is valid only during the call. */
typedef void (*rzh_line_fn)(void *user, const char *text, size_t length);

/* ---- WHERE clause listing ------------------------------------------------ */

/*
 * Lists a WHERE clause made of count conditions (UTF-8, null-terminated)
 * the way the module lists it: a heading line, then each condition
 * wrapped to the listing width, each line headed by "WHERE", "  and" or
 * blanks. Each line goes to line(user, ...) on the calling thread.
 */
rzh_result rzh_list_where(const rzh_module *module,
                          const char *const *conditions, size_t count,
                          rzh_line_fn line, void *user);

/* ---- Expression trees ---------------------------------------------------- */

/*
 * A tree of nodes owned by the runtime; an operator's children from index
 * RZH_INLINE_CHILDREN on are kept beside the node, where the dump asks for
 * them. Used by one thread at a time. Nodes live until the tree is
 * destroyed. A builder that cannot make its node (no memory, a negative
 * count, a null tree) returns null, and the tree keeps that result:
 * rzh_tree_result gives it, and rzh_dump_tree of the tree answers it
 * without printing. So a tree can be built in one expression and checked
 * once.
 *
 * A node is the module's where_node record, opaque here. A host that
 * builds its own nodes, or reads the fields of these, includes
 * <ruraziz/ruraziz.h> as well: there the record is laid out as
 * struct rzh_node, so its where_node * is this header's rzh_node *.
 */
typedef struct rzh_tree rzh_tree;
typedef struct rzh_node rzh_node;

/* The module's leaf kinds, whose value the dump prints. */
enum rzh_leaf_kind {
    RZH_LEAF_NAME = 1,
    RZH_LEAF_NUMBER = 2,
    RZH_LEAF_TEXT = 3,
    RZH_LEAF_OTHER_NAME = 4,
    RZH_LEAF_FIELD = 19,
    RZH_LEAF_COLUMN = 21
};

enum {
    RZH_FIRST_OPERATOR_KIND = 36,   /* kinds at or above are operators */
    RZH_INLINE_CHILDREN = 15,       /* children kept in the node itself */
    RZH_NAME_CAPACITY = 32          /* bytes of a name leaf's name */
};

/* The operator kinds the runtime has names for; the runtime gives a kind
 * only its name, what it means is the host's. A host's own kinds start at
 * RZH_KIND_HOST_FIRST, which the runtime's never reach: they print with
 * the names rzh_dump_tree_named's kind_name gives, or with none. */
enum rzh_operator_kind {
    RZH_KIND_AND = RZH_FIRST_OPERATOR_KIND,
    RZH_KIND_OR = 37,
    RZH_KIND_NOT = 38,
    RZH_KIND_EQ = 39,
    RZH_KIND_NE = 40,
    RZH_KIND_LT = 41,
    RZH_KIND_GT = 42,
    RZH_KIND_LE = 43,
    RZH_KIND_GE = 44,
    RZH_KIND_LIKE = 45,
    RZH_KIND_NOT_LIKE = 46,
    RZH_KIND_SOUNDS_LIKE = 47,
    RZH_KIND_IN = 48,               /* subject, then the list */
    RZH_KIND_NOT_IN = 49,
    RZH_KIND_BETWEEN = 50,          /* subject, low, high */
    RZH_KIND_NOT_BETWEEN = 51,
    RZH_KIND_IS_NULL = 52,          /* subject */
    RZH_KIND_IS_NOT_NULL = 53,
    RZH_KIND_HOST_FIRST = 1024
};

rzh_result rzh_tree_create(rzh_tree **tree);
void rzh_tree_destroy(rzh_tree *tree);              /* null: nothing */

/* RZH_OK while every builder made its node, else the first failure's
 * result (RZH_ERROR_ARGUMENT for a null tree). */
rzh_result rzh_tree_result(const rzh_tree *tree);

/* kind at or above RZH_FIRST_OPERATOR_KIND; children may hold nulls. */
rzh_node *rzh_tree_operator(rzh_tree *tree, int16_t kind, int16_t number,
                            rzh_node *const *children, int32_t count);
/* kinds RZH_LEAF_NAME, RZH_LEAF_OTHER_NAME, RZH_LEAF_COLUMN; name cut at
 * RZH_NAME_CAPACITY bytes. */
rzh_node *rzh_tree_name(rzh_tree *tree, int16_t kind, int16_t number,
                        const char *name, size_t length);
rzh_node *rzh_tree_number(rzh_tree *tree, int16_t number, double value, int32_t date_kind);
rzh_node *rzh_tree_text(rzh_tree *tree, int16_t number, const char *text, size_t length);
rzh_node *rzh_tree_field(rzh_tree *tree, int16_t number, const char *name, size_t length,
                         int16_t width, int16_t decimals);
/* Any other kind, with no body. */
rzh_node *rzh_tree_leaf(rzh_tree *tree, int16_t kind, int16_t number);

/*
 * Prints the tree under root as the module's sideways diagram, each line
 * to line(user, ...) on the calling thread. tree is the rzh_tree the nodes
 * belong to, or null for nodes the caller made itself (then an operator's
 * children past the inline ones print as empty). The indentation buffer
 * comes from pool; RZH_ERROR_NO_MEMORY when the pool refused it (nothing
 * printed). Node kinds print with the runtime's names (AND, OR, LIKE, ...).
 */
rzh_result rzh_dump_tree(const rzh_module *module, rzh_pool *pool, const rzh_tree *tree,
                         const rzh_node *root, rzh_line_fn line, void *user);

/* The name a host gives one of its own kinds, or null for none; the dump
 * shows up to 7 characters of it. Called on the dumping thread, during
 * the dump; the text must stay valid until the call returns. */
typedef const char *(*rzh_kind_name_fn)(void *user, int32_t kind);

/* rzh_dump_tree, with the names of the kinds the runtime has none for
 * asked of kind_name(user, kind) (null: none). */
rzh_result rzh_dump_tree_named(const rzh_module *module, rzh_pool *pool, const rzh_tree *tree,
                               const rzh_node *root, rzh_kind_name_fn kind_name,
                               rzh_line_fn line, void *user);

#ifdef __cplusplus
}
#endif

#endif
