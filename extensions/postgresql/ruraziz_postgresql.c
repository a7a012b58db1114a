/*
 * ruraziz for PostgreSQL: LIKE with the module's semantics and the
 * sounds-like operator =* on text.
 *
 *     CREATE EXTENSION ruraziz;
 *     SELECT ruraziz_like('abc  ', 'a%c'), ruraziz_like('a%', 'a#%', '#');   -- t, t
 *     SELECT * FROM people WHERE last =* 'Smith';
 *
 * ruraziz_like is case-sensitive, counts one "_" per 16-bit unit and
 * ignores trailing blanks of the subject; ruraziz_ilike is the same on the
 * case-folded subject, pattern and escape (the runtime's Unicode folding,
 * which ruraziz-host's ILIKE uses too); a misused escape raises SQLSTATE
 * 22025 with the module's message, as the server's own LIKE does. Texts
 * reach the module in UTF-8 whatever the database's encoding; a byte that
 * has no UTF-8 equivalent is one unit, as an undecodable byte is to the
 * module, so every text the database holds gets an answer.
 *
 * The module file is the setting ruraziz.module_path, by default the
 * module installed with this library. Only superusers may change it: the server loads and runs
 * whatever file it names.
 *
 * Each call site keeps the runtime's prepared LIKE site in fn_extra, made
 * from the call's pattern and escape (once, when they are constants of the
 * query), and takes its blocks from a memory context under fn_mcxt, so they
 * go when the call site goes;
 * ruraziz.site_memory_limit caps what one site may hold. A block the module
 * cannot get interrupts it; the site's context is then emptied and the error
 * raised as out of memory.
 */
#define _GNU_SOURCE
#include "postgres.h"

#include "catalog/namespace.h"
#include "fmgr.h"
#include "lib/stringinfo.h"
#include "mb/pg_wchar.h"
#include "nodes/pg_list.h"
#include "nodes/primnodes.h"
#include "utils/guc.h"
#include "utils/memutils.h"

#include <ruraziz/host.h>

#include "extensions/fold_capacity.h"
#include "extensions/postgresql/ruraziz_postgresql.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

PG_MODULE_MAGIC;

static char *module_path_setting;
static bool module_path_changed;        /* since current_module last loaded it */
static int site_memory_limit_kb;        /* 0: no limit */

/* A call site made for the setting's module is stamped with this (see
 * call_site); every assignment of the setting moves it on, so that one
 * comparison per row finds out whether the site still answers for it. */
static uint64 ready_stamp = 1;

/* Every call asks for the module; the setting's hook spares it comparing
 * paths each time. */
static void note_module_path(const char *value, void *extra) {
    (void)value, (void)extra;
    module_path_changed = true;
    ready_stamp++;
}

/* Where the installed module may be, in the order tried: where the install
 * put it relative to this library (so a package installed under any prefix
 * finds its own), then the paths of this build's install prefix and of its
 * packages' (the same binary goes into both). */
enum { MODULE_PLACES = 3 };
static char beside_library[MAXPGPATH];
static const char *const module_place_names[MODULE_PLACES] = {
    "beside the extension's library", "where this build's cmake --install puts it",
    "where this build's packages put it"};

static const char *module_place(int place) {
    static const char *const fixed[] = {RURAZIZ_INSTALLED_MODULE, RURAZIZ_PACKAGED_MODULE};
    if (place == 0) return beside_library;
    /* A place that is an earlier one's path again is not looked at twice. */
    for (int earlier = 0; earlier < place - 1; earlier++)
        if (strcmp(fixed[earlier], fixed[place - 1]) == 0) return "";
    return fixed[place - 1];
}

static void find_module_places(void) {
    Dl_info self;
    if (!dladdr((void *)find_module_places, &self) || !self.dli_fname) return;
    snprintf(beside_library, sizeof beside_library, "%s", self.dli_fname);
    get_parent_directory(beside_library);
    join_path_components(beside_library, beside_library, RURAZIZ_MODULE_FROM_LIBRARY);
    canonicalize_path(beside_library);
}

/* The setting's default: the first place that holds a module now. */
static const char *installed_module(void) {
    for (int place = 0; place < MODULE_PLACES; place++)
        if (module_place(place)[0] && access(module_place(place), R_OK) == 0)
            return module_place(place);
    return module_place(0)[0] ? module_place(0) : RURAZIZ_INSTALLED_MODULE;
}

static const char *module_path_default;

void _PG_init(void) {
    find_module_places();
    module_path_default = installed_module();
    DefineCustomStringVariable("ruraziz.module_path",
                               "The ruraziz module file that ruraziz_like and =* call.",
                               "Superusers only: the server loads and runs the file it names.",
                               &module_path_setting, module_path_default, PGC_SUSET, 0, NULL,
                               note_module_path, NULL);
    DefineCustomIntVariable("ruraziz.site_memory_limit",
                            "The most memory one ruraziz_like call site may hold (0: no limit).",
                            "Read when a query starts using the call site. A call that needs more "
                            "fails with out of memory.",
                            &site_memory_limit_kb, 0, 0, INT_MAX, PGC_USERSET, GUC_UNIT_KB, NULL,
                            NULL, NULL);
    MarkGUCPrefixReserved("ruraziz");
}

/* The module of the current setting. Modules loaded for earlier settings
 * stay loaded: call sites that used them may still hold their slots. */
static rzh_module *loaded_module;

/* The module at the setting's path. At its default, every place an install
 * may have put the module is tried (one may have appeared since the setting
 * took its value), and the error names each with the reason it failed. */
static rzh_module *open_module(void) {
    rzh_module *opened;
    if (rzh_module_open(module_path_setting, &opened) == RZH_OK) return opened;
    if (strcmp(module_path_setting, module_path_default) != 0)
        ereport(ERROR, (errcode(ERRCODE_UNDEFINED_FILE),
                        errmsg("could not load the ruraziz module \"%s\"", module_path_setting),
                        errdetail("%s", rzh_thread_message())));
    StringInfoData looked;
    initStringInfo(&looked);
    for (int place = 0; place < MODULE_PLACES; place++) {
        const char *path = module_place(place);
        if (!path[0]) continue;
        if (rzh_module_open(path, &opened) == RZH_OK) {
            pfree(looked.data);
            return opened;
        }
        appendStringInfo(&looked, "%s\"%s\" (%s): %s", looked.len ? "; " : "", path,
                         module_place_names[place], rzh_thread_message());
    }
    ereport(ERROR, (errcode(ERRCODE_UNDEFINED_FILE),
                    errmsg("could not load the ruraziz module"),
                    errdetail("Looked at %s.", looked.data),
                    errhint("Set ruraziz.module_path to the module's file.")));
    return NULL;
}

static rzh_module *load_current_module(void) {
    static char *loaded_path;
    rzh_module *module = loaded_module;
    if (!module || strcmp(loaded_path, module_path_setting) != 0) {
        rzh_module *opened = open_module();
        char *path = MemoryContextStrdup(TopMemoryContext, module_path_setting);
        if (loaded_path) pfree(loaded_path);
        loaded_path = path;
        module = loaded_module = opened;
    }
    module_path_changed = false;        /* only once the setting's module is loaded */
    return module;
}

static inline rzh_module *current_module(void) {
    return loaded_module && !module_path_changed ? loaded_module : load_current_module();
}

/* A text argument in UTF-8, which the runtime reads. */
static inline bool in_place(const struct varlena *value) {
    return !VARATT_IS_COMPRESSED(value) && !VARATT_IS_EXTERNAL(value);
}

/* A text argument as it is when it is neither compressed nor stored out of
 * line (the common case: short values in the row itself). */
static text *text_argument(FunctionCallInfo fcinfo, int argument) {
    struct varlena *value = (struct varlena *)DatumGetPointer(PG_GETARG_DATUM(argument));
    if (!in_place(value)) return (text *)pg_detoast_datum_packed(value);
    return (text *)value;
}

/* A text argument's bytes as they are, when it is in place; else false. */
static inline bool bytes_in_place(FunctionCallInfo fcinfo, int argument, utf8_text *bytes) {
    const struct varlena *value = (const struct varlena *)DatumGetPointer(PG_GETARG_DATUM(argument));
    if (!in_place(value)) return false;
    *bytes = (utf8_text){VARDATA_ANY(value), (int32_t)VARSIZE_ANY_EXHDR(value)};
    return true;
}

/* How a database's texts reach the runtime, which reads UTF-8 and makes
 * each byte it cannot decode one unit (U+FFFD). Set once per backend. */
typedef enum text_reading {
    READ_UNKNOWN,
    READ_AS_IS,         /* UTF-8; and SQL_ASCII, whose bytes have no other meaning */
    READ_CONVERTED,     /* converted to UTF-8 by the database's default conversion */
    READ_ASCII_ONLY,    /* no conversion (MULE_INTERNAL): ASCII as is, any other byte one unit */
} text_reading;

static text_reading reading = READ_UNKNOWN;
static int database_encoding;
static Oid to_utf8;                 /* the conversion's function */

static void choose_reading(void) {
    database_encoding = GetDatabaseEncoding();
    if (database_encoding == PG_UTF8 || database_encoding == PG_SQL_ASCII) {
        reading = READ_AS_IS;
        return;
    }
    to_utf8 = FindDefaultConversionProc(database_encoding, PG_UTF8);
    reading = OidIsValid(to_utf8) ? READ_CONVERTED : READ_ASCII_ONLY;
}

static bool all_ascii(const char *bytes, int length) {
    for (int i = 0; i < length; i++)
        if (IS_HIGHBIT_SET(bytes[i])) return false;
    return true;
}

/* A text of an encoding with no conversion to UTF-8: its bytes outside
 * ASCII have no known UTF-8 equivalent, so each becomes a byte the runtime
 * cannot decode (one unit), as an unconverted character does elsewhere;
 * left as they are, some would happen to form UTF-8. */
static utf8_text unconverted_to_utf8(const char *bytes, int length) {
    if (all_ascii(bytes, length)) return (utf8_text){bytes, length};
    char *out = MemoryContextAllocExtended(CurrentMemoryContext, (Size)length + 1, MCXT_ALLOC_HUGE);
    for (int i = 0; i < length; i++) out[i] = IS_HIGHBIT_SET(bytes[i]) ? (char)0xFF : bytes[i];
    return (utf8_text){out, length};
}

/* Source bytes per conversion call: its output room must fit an int, and a
 * window of moderate size keeps each call's worst-case room small. */
enum { CONVERSION_WINDOW = 1 << 16 };

/* The text in UTF-8, where every byte of a sequence that does not convert
 * (a character with no UTF-8 equivalent, such as 0x81 in WIN1252) becomes a
 * byte the runtime cannot decode: one unit each, as the runtime reads any
 * undecodable byte, rather than the error the server's conversion raises. */
static utf8_text converted_to_utf8(const char *bytes, int length) {
    if (all_ascii(bytes, length)) return (utf8_text){bytes, length};
    /* Each source byte gives at most MAX_CONVERSION_GROWTH bytes, and an
     * unconverted one gives one, so the room left always covers the worst
     * case of the rest. */
    unsigned char *out = MemoryContextAllocExtended(
        CurrentMemoryContext, (Size)length * MAX_CONVERSION_GROWTH + 1, MCXT_ALLOC_HUGE);
    const unsigned char *from = (const unsigned char *)bytes, *end = from + length;
    unsigned char *to = out;
    while (from < end) {
        int window = (int)Min(end - from, CONVERSION_WINDOW);
        int done = pg_do_encoding_conversion_buf(to_utf8, database_encoding, PG_UTF8,
                                                 (unsigned char *)from, window, to,
                                                 window * MAX_CONVERSION_GROWTH + 1, true);
        to += strlen((const char *)to);
        const unsigned char *stop = from + window;
        from += done;
        if (from == end || from == stop) continue;
        int character = pg_encoding_verifymbchar(database_encoding, (const char *)from,
                                                 (int)(end - from));
        if (character > 0 && from + character > stop) continue;     /* cut by the window */
        if (character <= 0) character = 1;
        memset(to, 0xFF, (size_t)character);                        /* never valid UTF-8 */
        to += character;
        from += character;
    }
    if (to - out > INT32_MAX)
        ereport(ERROR, (errcode(ERRCODE_PROGRAM_LIMIT_EXCEEDED),
                        errmsg("text too long for ruraziz once converted to UTF-8"),
                        errdetail("%zu bytes in UTF-8.", (size_t)(to - out))));
    return (utf8_text){(const char *)out, (int32_t)(to - out)};
}

static inline utf8_text text_in_utf8(const char *bytes, int length) {
    if (unlikely(reading == READ_UNKNOWN)) choose_reading();
    if (reading == READ_AS_IS) return (utf8_text){bytes, length};
    if (reading == READ_ASCII_ONLY) return unconverted_to_utf8(bytes, length);
    return converted_to_utf8(bytes, length);
}

utf8_text database_text_in_utf8(const char *bytes, int length) { return text_in_utf8(bytes, length); }

static inline utf8_text utf8_argument(FunctionCallInfo fcinfo, int argument) {
    text *value = text_argument(fcinfo, argument);
    return text_in_utf8(VARDATA_ANY(value), VARSIZE_ANY_EXHDR(value));
}

/* ---- A call site ---------------------------------------------------------- */

/* A copy of a pattern or escape text as the site's LIKE site was made from. */
typedef struct text_copy {
    char *bytes;                    /* null: none remembered (or no escape) */
    int32_t length;
    int32_t capacity;
} text_copy;

typedef struct call_site {
    uint64 ready;                   /* ready_stamp when a row needs only its subject, else 0 */
    uint64 current;                 /* ready_stamp when like is made for the setting's module
                                     * and the texts go as they are, else 0 */
    rzh_like_site *like;            /* the runtime's prepared site, or null */
    rzh_module *module;             /* the module the site was made with */
    MemoryContext blocks;           /* the pool's object and blocks */
    rzh_pool *pool;                 /* null until the first call, and after a fatal error */
    text_copy pattern, escape;      /* what like was made from */
    bool constant;                  /* the pattern and escape are constants of the query */
    MemoryContext home;             /* the call site's (fn_mcxt), which folded lives in */
    text_copy folded;               /* ruraziz_ilike's folded subject */
} call_site;

/* Whether the pattern (and escape) arguments are constants written into the
 * query: then every row of this call site brings the same ones, and the
 * site made from them needs no comparing. (A parameter may change between
 * evaluations of one expression, in PL/pgSQL for one.) */
static bool arguments_are_constant(FmgrInfo *flinfo) {
    Node *expression = flinfo->fn_expr;
    List *arguments;
    if (!expression) return false;
    if (IsA(expression, FuncExpr)) arguments = ((FuncExpr *)expression)->args;
    else if (IsA(expression, OpExpr)) arguments = ((OpExpr *)expression)->args;
    else return false;
    if (list_length(arguments) < 2) return false;
    for (int i = 1; i < list_length(arguments); i++)
        if (!IsA(list_nth(arguments, i), Const)) return false;
    return true;
}

static void *context_allocate(void *user, size_t size) {
    return MemoryContextAllocExtended(user, size, MCXT_ALLOC_HUGE | MCXT_ALLOC_NO_OOM);
}

static void context_release(void *user, void *block, size_t size) {
    (void)user, (void)size;
    pfree(block);
}

/* Empties the site: its LIKE site, its pool, every block. */
static void site_discard(call_site *site) {
    site->ready = site->current = 0;
    site->like = NULL;
    site->pool = NULL;
    MemoryContextReset(site->blocks);
    site->pattern = site->escape = (text_copy){NULL, 0, 0};
}

static call_site *site_of(FunctionCallInfo fcinfo, rzh_module *module) {
    call_site *site = fcinfo->flinfo->fn_extra;
    if (unlikely(!site)) {
        site = MemoryContextAllocZero(fcinfo->flinfo->fn_mcxt, sizeof *site);
        site->blocks = AllocSetContextCreate(fcinfo->flinfo->fn_mcxt, "ruraziz LIKE",
                                             ALLOCSET_SMALL_SIZES);
        site->constant = arguments_are_constant(fcinfo->flinfo);
        site->home = fcinfo->flinfo->fn_mcxt;
        fcinfo->flinfo->fn_extra = site;
    }
    if (unlikely(site->module != module)) {
        site_discard(site);
        site->module = module;
    }
    return site;
}

static bool same_text(const text_copy *copy, utf8_text text) {
    return copy->bytes && copy->length == text.length
        && memcmp(copy->bytes, text.bytes, (size_t)text.length) == 0;
}

static void remember(MemoryContext context, text_copy *copy, utf8_text text) {
    if (!text.bytes) {
        copy->bytes = NULL;
        return;
    }
    if (!copy->bytes || text.length > copy->capacity) {
        /* Forgotten first: the allocation may raise an error. */
        copy->bytes = NULL;
        copy->bytes = MemoryContextAllocHuge(context, (Size)text.length + 1);
        copy->capacity = text.length;
    }
    memcpy(copy->bytes, text.bytes, (size_t)text.length);
    copy->length = text.length;
}

/* The site whose call is running: a backend runs one call at a time, and
 * the runtime is linked into this library alone, so the handler is only
 * ever called from one of this file's calls. */
static call_site *running_site;

/* The module could not get a block: it cannot go on, and the site may hold
 * a half-built record. Drop everything the site holds and unwind with the
 * server's own error. */
static void fatal_error(void *user, uint32_t code) {
    (void)user;
    site_discard(running_site);
    ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory"),
                    errdetail("The ruraziz module could not get a block (code 0x%X).", code)));
}

pg_noinline pg_attribute_noreturn() static void raise_like_error(rzh_result result) {
    if (result == RZH_ERROR_ESCAPE_LENGTH || result == RZH_ERROR_ESCAPE_SEQUENCE)
        ereport(ERROR, (errcode(ERRCODE_INVALID_ESCAPE_SEQUENCE),
                        errmsg("%s", rzh_thread_message())));
    if (result == RZH_ERROR_NO_MEMORY)
        ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory"),
                        errdetail("The ruraziz LIKE site could not get its blocks.")));
    ereport(ERROR, (errcode(ERRCODE_INTERNAL_ERROR),
                    errmsg("ruraziz LIKE failed: %s", rzh_result_text(result))));
}

pg_noinline pg_attribute_noreturn() static void raise_fold_error(rzh_result result) {
    if (result == RZH_ERROR_UNAVAILABLE)
        ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED), errmsg("%s", rzh_thread_message())));
    ereport(ERROR, (errcode(ERRCODE_PROGRAM_LIMIT_EXCEEDED),
                    errmsg("ruraziz could not fold the text's case: %s", rzh_thread_message())));
}

/* The case folding of text, in buffer (grown in context to what the
 * runtime asks, by fold_capacity, so that a second call only follows a
 * longer text than any before). */
static utf8_text folded(MemoryContext context, text_copy *buffer, utf8_text text) {
    int32_t needed = 0;
    rzh_result result = rzh_case_fold(text.bytes, text.length, buffer->bytes, buffer->capacity, &needed);
    if (result == RZH_ERROR_SHORT_BUFFER) {
        char *old = buffer->bytes;
        const int32_t capacity = fold_capacity(buffer->capacity, needed);
        /* Forgotten first: the allocation may raise an error. */
        *buffer = (text_copy){NULL, 0, 0};
        if (old) pfree(old);
        buffer->bytes = MemoryContextAllocHuge(context, (Size)capacity);
        buffer->capacity = capacity;
        result = rzh_case_fold(text.bytes, text.length, buffer->bytes, buffer->capacity, &needed);
    }
    if (result != RZH_OK) raise_fold_error(result);
    return (utf8_text){needed ? buffer->bytes : "", needed};
}

/* A pattern or escape as its site is made from it: with fold, its folding,
 * in a buffer of the current context (it is read once per site). */
static utf8_text site_text(utf8_text text, bool fold) {
    if (!fold || !text.bytes) return text;
    text_copy buffer = {NULL, 0, 0};
    return folded(CurrentMemoryContext, &buffer, text);
}

/* Makes the site's LIKE site for this pattern and escape, unless the one it
 * has was made from the same texts; with fold (ruraziz_ilike), made from
 * their foldings, and still kept under the texts themselves. */
static void site_prepare(call_site *site, FunctionCallInfo fcinfo, bool with_escape, bool fold) {
    utf8_text pattern = utf8_argument(fcinfo, 1);
    utf8_text escape = with_escape ? utf8_argument(fcinfo, 2) : (utf8_text){NULL, 0};
    if (site->like && same_text(&site->pattern, pattern)
        && (with_escape ? same_text(&site->escape, escape) : !site->escape.bytes))
        return;
    const utf8_text made_pattern = site_text(pattern, fold), made_escape = site_text(escape, fold);
    static bool handler_set;
    if (!handler_set) {
        rzh_set_fatal_handler(fatal_error, NULL);
        handler_set = true;
    }
    if (!site->pool) {
        const rzh_allocator allocator = {context_allocate, context_release, site->blocks};
        if (rzh_pool_create_with(&allocator, &site->pool) != RZH_OK)
            ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory")));
        rzh_pool_set_limit(site->pool, (int64_t)site_memory_limit_kb * 1024);
    }
    rzh_like_site *old = site->like;
    site->ready = site->current = 0;
    site->like = NULL;
    rzh_like_site_destroy(old);
    running_site = site;
    rzh_like_site *made = NULL;
    rzh_result result = rzh_like_site_create(site->module, site->pool, made_pattern.bytes,
                                             made_pattern.length, made_escape.bytes,
                                             made_escape.length, &made);
    if (result != RZH_OK) raise_like_error(result);
    remember(site->blocks, &site->pattern, pattern);
    remember(site->blocks, &site->escape, escape);
    site->like = made;
}

/* The row's answer as the function's Datum; with fold, the subject's
 * folding matched, in the site's buffer. */
static inline Datum match_or_raise(call_site *site, const char *subject, int32_t length, bool fold) {
    if (fold) {
        const utf8_text text = folded(site->home, &site->folded, (utf8_text){subject, length});
        subject = text.bytes;
        length = text.length;
    }
    running_site = site;
    int matched;                    /* written on every row that returns: 1 or 0, a bool's Datum */
    rzh_result result = rzh_like_site_match(site->like, subject, length, &matched);
    if (unlikely(result != RZH_OK)) raise_like_error(result);
    return (Datum)(uint32)matched;
}

/* Every row the two below do not take: the site made, or made again, for
 * this row's texts, and the subject read by the general reading. */
pg_noinline static Datum like_row_general(FunctionCallInfo fcinfo, bool with_escape, bool fold) {
    call_site *site = site_of(fcinfo, current_module());
    if (!site->like || !site->constant) site_prepare(site, fcinfo, with_escape, fold);
    utf8_text subject = utf8_argument(fcinfo, 0);
    /* Made for the module of the setting, in a database whose texts go as
     * they are: the next rows read their texts in place, and a site made
     * from constants needs only its subjects (stamped here, after
     * everything above that may fail). */
    if (reading == READ_AS_IS) {
        site->current = ready_stamp;
        if (site->constant) site->ready = ready_stamp;
    }
    return match_or_raise(site, subject.bytes, subject.length, fold);
}

/* Whether this row's pattern (and escape) are the texts the site was made
 * from, read in place. */
static inline bool same_arguments(const call_site *site, FunctionCallInfo fcinfo, bool with_escape) {
    utf8_text text;
    if (!bytes_in_place(fcinfo, 1, &text) || !same_text(&site->pattern, text)) return false;
    return !with_escape || (bytes_in_place(fcinfo, 2, &text) && same_text(&site->escape, text));
}

/* A row the quick one does not take, of a site made for the setting's
 * module: a pattern that is not a constant of the query (a parameter, a
 * column) but is the one the site was made from, or a subject that is in
 * place but not short. */
pg_noinline static Datum like_row_checked(FunctionCallInfo fcinfo, bool with_escape, bool fold) {
    const call_site *site = fcinfo->flinfo->fn_extra;
    utf8_text subject;
    if (site && site->current == ready_stamp
        && (site->constant || same_arguments(site, fcinfo, with_escape))
        && bytes_in_place(fcinfo, 0, &subject))
        return match_or_raise((call_site *)site, subject.bytes, subject.length, fold);
    return like_row_general(fcinfo, with_escape, fold);
}

/* The first byte of a short text in the row itself (a one-byte header,
 * not a pointer to a value elsewhere) in one form on either byte order:
 * the top bit set and the 7-bit size below it, above 0x80 (0x80 is a
 * pointer's), so one comparison; the text's bytes are that size less the
 * header. A big-endian server writes the header so; a little-endian one
 * writes it odd and above 1, which rotated right by one is that form. */
static inline uint8 header_rotated(uint8 header) {
#ifdef WORDS_BIGENDIAN
    return header;
#else
    return (uint8)((header >> 1) | (header << 7));
#endif
}

/* The common row: a site ready for the current setting, a short subject.
 * Anything else goes the longer ways above. */
static inline Datum like_row(FunctionCallInfo fcinfo, bool with_escape, bool fold) {
    call_site *site = fcinfo->flinfo->fn_extra;
    const char *value = DatumGetPointer(PG_GETARG_DATUM(0));
    if (likely(site && site->ready == ready_stamp)) {
        uint8 rotated = header_rotated((uint8)value[0]);
        if (likely(rotated > 0x80))
            return match_or_raise(site, value + VARHDRSZ_SHORT,
                                  (int32_t)(rotated & 0x7F) - VARHDRSZ_SHORT, fold);
    }
    return like_row_checked(fcinfo, with_escape, fold);
}

PG_FUNCTION_INFO_V1(ruraziz_like);
Datum ruraziz_like(PG_FUNCTION_ARGS) {
    return like_row(fcinfo, false, false);
}

PG_FUNCTION_INFO_V1(ruraziz_like_escape);
Datum ruraziz_like_escape(PG_FUNCTION_ARGS) {
    return like_row(fcinfo, true, false);
}

/* ruraziz_ilike: the subject, pattern and escape case-folded (the
 * runtime's folding, as ruraziz-host's ILIKE), then the module's LIKE. */
PG_FUNCTION_INFO_V1(ruraziz_ilike);
Datum ruraziz_ilike(PG_FUNCTION_ARGS) {
    return like_row(fcinfo, false, true);
}

PG_FUNCTION_INFO_V1(ruraziz_ilike_escape);
Datum ruraziz_ilike_escape(PG_FUNCTION_ARGS) {
    return like_row(fcinfo, true, true);
}

/* Sounds-like reads bytes as they are: only ASCII letters have classes. */
PG_FUNCTION_INFO_V1(ruraziz_sounds_like);
Datum ruraziz_sounds_like(PG_FUNCTION_ARGS) {
    text *first = PG_GETARG_TEXT_PP(0);
    text *second = PG_GETARG_TEXT_PP(1);
    int alike = 0;
    rzh_result result = rzh_sounds_like(current_module(), VARDATA_ANY(first),
                                        VARSIZE_ANY_EXHDR(first), VARDATA_ANY(second),
                                        VARSIZE_ANY_EXHDR(second), &alike);
    if (result != RZH_OK)
        ereport(ERROR, (errcode(ERRCODE_INTERNAL_ERROR),
                        errmsg("ruraziz sounds-like failed: %s", rzh_result_text(result))));
    PG_RETURN_BOOL(alike != 0);
}
