/*
 * The planner's support for ruraziz_like and ruraziz_ilike: with a constant pattern (and
 * escape), an index on the subject gives the rows that may match, and the
 * call itself stays as the recheck of each. Two kinds of index serve:
 *  - a btree index that orders texts by their bytes (text_pattern_ops, or
 *    the C collation) gives the rows whose subject starts with the
 *    pattern's fixed prefix, as the server does for its own LIKE;
 *  - an index whose operator family has the server's own LIKE operator
 *    (~~, as the trigram operator classes have) gets a condition
 *    "subject ~~ P'", where P' accepts every subject the module's LIKE
 *    accepts, and more: each '_' (one 16-bit unit, which may be half a
 *    character) becomes '%', a pattern that does not end in '%' gets one
 *    (the subject's trailing blanks are ignored), the escape becomes the
 *    server's '\', and a character the subject may hold in other bytes
 *    becomes '%'. P' must hold every match itself, not only its trigrams:
 *    a plain index scan checks it on each row the index gives.
 * Either condition only has to hold every match: none is made when that is
 * in any doubt. For ruraziz_ilike, the second kind serves alone, with the
 * server's ILIKE (~~*): its P' is made from the folded pattern, and keeps
 * only the ASCII characters that the folding gives for nothing else.
 *
 * What a match needs from the subject's bytes, in the module's rules:
 *  - the pattern's literal characters, in that order, the first of them at
 *    the subject's start when the pattern starts with one (trailing blanks
 *    of the subject are ignored only after the pattern's end, so they do
 *    not change its start; blanks at the end of the prefix are dropped all
 *    the same);
 *  - a character stands for the same bytes in the subject only if no other
 *    byte sequence reaches the module as the same units: in a UTF-8 or
 *    SQL_ASCII database a valid UTF-8 character other than U+FFFD (every
 *    undecodable byte reaches the module as U+FFFD); in a single-byte
 *    encoding a byte that converts to UTF-8 and that no other byte converts
 *    to the same as (checked byte by byte, once per backend); in any other
 *    encoding an ASCII character (ASCII bytes are themselves in every
 *    server encoding, and no other character converts to one);
 *  - a misused escape is an error at every row, so a pattern with one gets
 *    no condition (an empty range would skip the rows that raise it).
 */
#include "postgres.h"

#include "catalog/namespace.h"
#include "catalog/pg_collation_d.h"
#include "catalog/pg_opfamily_d.h"
#include "catalog/pg_operator_d.h"
#include "catalog/pg_type_d.h"
#include "fmgr.h"
#include "lib/stringinfo.h"
#include "mb/pg_wchar.h"
#include "nodes/makefuncs.h"
#include "nodes/nodeFuncs.h"
#include "nodes/supportnodes.h"
#include "utils/builtins.h"
#include "utils/fmgrprotos.h"
#include "utils/lsyscache.h"
#include "utils/pg_locale.h"

#include <ruraziz/host.h>

#include "extensions/folded_ascii.h"
#include "extensions/postgresql/ruraziz_postgresql.h"

/* How the database's characters reach the module, as far as a condition
 * may rely on their bytes. Made once per backend: a backend keeps its
 * database, and so its encoding. */
typedef struct encoding_view {
    bool ready;
    bool utf8;                  /* UTF8 or SQL_ASCII: the bytes are read as UTF-8 */
    bool byte_table;            /* a single-byte encoding, its bytes checked below */
    bool exact[256];            /* a byte that reaches the module as no other byte does */
    bool converts[256];         /* a byte with a UTF-8 equivalent */
} encoding_view;

/* The code point one byte of a single-byte encoding converts to, or 0 when
 * it has none (or is not one code point outside ASCII). */
static pg_wchar converted_byte(Oid conversion, int encoding, unsigned char byte) {
    unsigned char source[1] = {byte}, converted[16] = {0};
    if (pg_do_encoding_conversion_buf(conversion, encoding, PG_UTF8, source, 1, converted,
                                      sizeof converted, true) != 1)
        return 0;
    int length = (int)strlen((const char *)converted);
    if (length < 2 || pg_utf_mblen(converted) != length || !pg_utf8_islegal(converted, length))
        return 0;
    pg_wchar c = utf8_to_unicode(converted);
    return c == 0xFFFD ? 0 : c;
}

/* Which bytes outside ASCII convert, and which convert to a code point no
 * other byte converts to. */
static void check_bytes(encoding_view *view, int encoding, Oid conversion) {
    pg_wchar code[256] = {0};
    for (int b = 0x80; b < 256; b++) code[b] = converted_byte(conversion, encoding, (unsigned char)b);
    for (int b = 0x80; b < 256; b++) {
        view->converts[b] = code[b] != 0;
        view->exact[b] = code[b] != 0;
        for (int other = 0x80; other < 256 && view->exact[b]; other++)
            if (other != b && code[other] == code[b]) view->exact[b] = false;
    }
}

static const encoding_view *database_view(void) {
    static encoding_view view;
    if (view.ready) return &view;
    int encoding = GetDatabaseEncoding();
    for (int b = 0; b < 0x80; b++) view.exact[b] = view.converts[b] = true;
    view.utf8 = encoding == PG_UTF8 || encoding == PG_SQL_ASCII;
    Oid conversion = view.utf8 ? InvalidOid : FindDefaultConversionProc(encoding, PG_UTF8);
    if (!view.utf8 && pg_encoding_max_length(encoding) == 1 && OidIsValid(conversion)) {
        view.byte_table = true;
        check_bytes(&view, encoding, conversion);
    }
    view.ready = true;
    return &view;
}

/* Whether a character stands for its own bytes alone; its byte length in
 * *length (1 for a byte that does not begin one, or outside ASCII in a
 * multibyte encoding other than UTF-8, where each such byte is taken
 * alone). */
static bool exact_character(const encoding_view *view, const unsigned char *p, int left, int *length) {
    *length = 1;
    if (!IS_HIGHBIT_SET(*p)) return true;
    if (view->byte_table) return view->exact[*p];
    if (!view->utf8) return false;
    int n = pg_utf_mblen(p);
    if (n < 2 || n > left || !pg_utf8_islegal(p, n)) return false;
    *length = n;
    /* U+FFFD: EF BF BD */
    return !(n == 3 && p[0] == 0xEF && p[1] == 0xBF && p[2] == 0xBD);
}

/* ---- The pattern, read as the module reads it ----------------------------- */

typedef enum piece_kind {
    PIECE_EXACT,                /* a literal character that stands for its bytes alone */
    PIECE_INEXACT,              /* a literal character other bytes may reach the module as */
    PIECE_ANY,                  /* '%' */
    PIECE_ONE,                  /* '_' */
    PIECE_END,
    PIECE_MISUSED_ESCAPE,       /* an error at every row */
} piece_kind;

typedef struct piece {
    piece_kind kind;
    const unsigned char *bytes; /* a literal's */
    int length;
} piece;

typedef struct pattern_reader {
    const encoding_view *view;
    const unsigned char *at, *end;
    const unsigned char *escape;        /* null: none */
    int escape_length;
} pattern_reader;

/* Starts reading pattern bytes of the view's encoding with escape (or none:
 * escape null). */
static void reader_open_bytes(pattern_reader *reader, const encoding_view *view, utf8_text pattern,
                              const utf8_text *escape) {
    const unsigned char *bytes = (const unsigned char *)pattern.bytes;
    *reader = (pattern_reader){view, bytes, bytes + pattern.length, NULL, 0};
    if (!escape) return;
    reader->escape = (const unsigned char *)escape->bytes;
    reader->escape_length = escape->length;
}

static utf8_text bytes_of(const text *value) {
    return (utf8_text){VARDATA_ANY(value), (int32_t)VARSIZE_ANY_EXHDR(value)};
}

/* The same for a pattern and escape of the database. */
static void reader_open(pattern_reader *reader, const text *pattern, const text *escape) {
    utf8_text escape_bytes = escape ? bytes_of(escape) : (utf8_text){NULL, 0};
    reader_open_bytes(reader, database_view(), bytes_of(pattern), escape ? &escape_bytes : NULL);
}

/* Whether a condition may rely on an opened reader's escape: none, or one
 * exact character of one 16-bit unit other than '%' and '_' (the module's
 * errors among the others). */
static bool escape_usable(const pattern_reader *reader) {
    if (!reader->escape) return true;
    const unsigned char *p = reader->escape;
    int n;
    return reader->escape_length > 0 && exact_character(reader->view, p, reader->escape_length, &n)
        && n == reader->escape_length && n <= 3 && !(n == 1 && (p[0] == '%' || p[0] == '_'));
}

/* reader_open; false when no condition may rely on the escape. */
static bool reader_start(pattern_reader *reader, const text *pattern, const text *escape) {
    reader_open(reader, pattern, escape);
    return escape_usable(reader);
}

static bool escape_at(const pattern_reader *reader, const unsigned char *p) {
    return reader->escape && reader->end - p >= reader->escape_length
        && memcmp(p, reader->escape, (size_t)reader->escape_length) == 0;
}

/* The piece at the reader's place, which it passes. An escape before itself,
 * '%' or '_' makes that one literal. */
static piece next_piece(pattern_reader *reader) {
    const unsigned char *p = reader->at;
    if (p == reader->end) return (piece){PIECE_END, p, 0};
    int n;
    piece_kind kind = exact_character(reader->view, p, (int)(reader->end - p), &n) ? PIECE_EXACT
                                                                                   : PIECE_INEXACT;
    if (escape_at(reader, p)) {
        p += reader->escape_length;
        if (p < reader->end && (*p == '%' || *p == '_')) n = 1;
        else if (escape_at(reader, p)) n = reader->escape_length;
        else return (piece){PIECE_MISUSED_ESCAPE, p, 0};
        kind = PIECE_EXACT;
    } else if (*p == '%') kind = PIECE_ANY;
    else if (*p == '_') kind = PIECE_ONE;
    reader->at = p + n;
    return (piece){kind, p, n};
}

/* ---- A btree index: the fixed prefix's range ------------------------------ */

/* The fixed prefix of the pattern (bytes of the database's encoding), in
 * *prefix; false when the pattern misuses the escape. */
static bool fixed_prefix(pattern_reader *reader, StringInfo prefix) {
    bool open = true;           /* still in the prefix */
    for (piece part = next_piece(reader); part.kind != PIECE_END; part = next_piece(reader)) {
        if (part.kind == PIECE_MISUSED_ESCAPE) return false;
        open = open && part.kind == PIECE_EXACT;
        if (open) appendBinaryStringInfo(prefix, (const char *)part.bytes, part.length);
    }
    while (prefix->len > 0 && prefix->data[prefix->len - 1] == ' ') prefix->data[--prefix->len] = '\0';
    return true;
}

/* The character after c that a bound may end in (valid text of the
 * database that converts, so that it can be shown), or 0 when none. */
static pg_wchar next_character(const encoding_view *view, pg_wchar c) {
    if (view->utf8) {
        c++;
        if (c == 0xD800) c = 0xE000;                    /* no surrogates */
        if (c == 0xFFFD) c = 0xFFFE;                    /* nor the undecodable byte's unit */
        return c > 0x10FFFF ? 0 : c;
    }
    pg_wchar last = view->byte_table ? 0xFF : 0x7F;
    while (++c <= last)
        if (view->converts[c]) return c;
    return 0;
}

/*
 * The least text above every text that starts with prefix, in byte order
 * (or one above it that ends in a character that converts): the prefix with
 * its last character replaced by the next one, the last characters dropped
 * while they have none. False when none is left. The prefix holds exact
 * characters only, so the result is valid text.
 */
static bool bound_above(StringInfo prefix, const encoding_view *view) {
    while (prefix->len > 0) {
        int start = prefix->len - 1;
        if (view->utf8)
            while (start > 0 && ((unsigned char)prefix->data[start] & 0xC0) == 0x80) start--;
        const unsigned char *last = (const unsigned char *)prefix->data + start;
        pg_wchar c = next_character(view, view->utf8 ? utf8_to_unicode(last) : *last);
        prefix->len = start;
        if (c == 0) continue;
        unsigned char bytes[4] = {(unsigned char)c};
        if (view->utf8) unicode_to_utf8(c, bytes);
        appendBinaryStringInfo(prefix, (const char *)bytes, view->utf8 ? pg_utf_mblen(bytes) : 1);
        return true;
    }
    return false;
}

static Const *text_constant(const char *bytes, int length) {
    return makeConst(TEXTOID, -1, DEFAULT_COLLATION_OID, -1,
                     PointerGetDatum(cstring_to_text_with_len(bytes, length)), false, false);
}

static bool text_constant_of(Node *node, text **value) {
    if (!node || !IsA(node, Const) || ((Const *)node)->constisnull
        || ((Const *)node)->consttype != TEXTOID)
        return false;
    *value = DatumGetTextPP(((Const *)node)->constvalue);
    return true;
}

/* The pattern's constant texts: false when either is not a constant. */
static bool constant_texts(List *arguments, text **pattern, text **escape) {
    *escape = NULL;
    return text_constant_of(lsecond(arguments), pattern)
        && (list_length(arguments) < 3 || text_constant_of(lthird(arguments), escape));
}

/* A btree operator family that orders texts by their bytes (in the index's
 * collation): its operators >= and <. */
typedef struct byte_order {
    Oid at_least, below, collation;
} byte_order;

static bool orders_by_bytes(Oid opfamily, Oid collation, byte_order *order) {
    if (opfamily == TEXT_PATTERN_BTREE_FAM_OID)
        *order = (byte_order){TextPatternGreaterEqualOperator, TextPatternLessOperator, collation};
    else if (opfamily == TEXT_BTREE_FAM_OID && lc_collate_is_c(collation))
        *order = (byte_order){TextGreaterEqualOperator, TextLessOperator, collation};
    else return false;
    return op_in_opfamily(order->at_least, opfamily) && op_in_opfamily(order->below, opfamily);
}

static Expr *compared(Oid operator, Node *subject, const StringInfoData *value, Oid collation) {
    return make_opclause(operator, BOOLOID, false, (Expr *)subject,
                         (Expr *)text_constant(value->data, value->len), InvalidOid, collation);
}

/* subject >= prefix AND subject < the bound above it. */
static List *prefix_range(Node *subject, pattern_reader *reader, const byte_order *order) {
    StringInfoData prefix;
    initStringInfo(&prefix);
    if (!fixed_prefix(reader, &prefix) || prefix.len == 0) return NIL;
    List *conditions = list_make1(compared(order->at_least, subject, &prefix, order->collation));
    if (bound_above(&prefix, reader->view))
        conditions = lappend(conditions, compared(order->below, subject, &prefix, order->collation));
    return conditions;
}

/* ---- An index that serves the server's LIKE: a wider pattern ------------- */

/* A literal in the server's LIKE syntax, whose escape is '\\'. */
static void append_literal(StringInfo out, piece literal) {
    char c = (char)literal.bytes[0];
    if (literal.length == 1 && (c == '%' || c == '_' || c == '\\')) appendStringInfoChar(out, '\\');
    appendBinaryStringInfo(out, (const char *)literal.bytes, literal.length);
}

/* Whether P' keeps a piece as a literal (else it becomes '%'). */
typedef bool (*piece_kept)(piece part);

static bool exact_piece(piece part) { return part.kind == PIECE_EXACT; }

/*
 * P' of the pattern in *out, in the server's LIKE syntax: the characters
 * it keeps in order, everything else '%' (one for each run), and '%' at
 * its end. False when the pattern misuses the escape or P' would hold no
 * character (it would select every row).
 */
static bool wider_pattern(pattern_reader *reader, piece_kept keeps, StringInfo out) {
    bool characters = false, open_end = false;
    for (piece part = next_piece(reader); part.kind != PIECE_END; part = next_piece(reader)) {
        if (part.kind == PIECE_MISUSED_ESCAPE) return false;
        if (keeps(part)) {
            append_literal(out, part);
            characters = true;
            open_end = false;
        } else if (!open_end) {
            appendStringInfoChar(out, '%');
            open_end = true;
        }
    }
    if (!open_end) appendStringInfoChar(out, '%');
    return characters;
}

/* subject ~~ P' (or with operator ~~*), in the C collation: the server's
 * LIKE takes it in any database, where it refuses a nondeterministic one. */
static List *like_condition(Node *subject, pattern_reader *reader, piece_kept keeps, Oid operator) {
    StringInfoData wider;
    initStringInfo(&wider);
    if (!wider_pattern(reader, keeps, &wider)) return NIL;
    return list_make1(compared(operator, subject, &wider, C_COLLATION_OID));
}

/* The conditions the index can check for a call with constant texts. */
static List *index_conditions(List *arguments, Oid opfamily, Oid collation) {
    text *pattern, *escape;
    pattern_reader reader;
    if (!constant_texts(arguments, &pattern, &escape) || !reader_start(&reader, pattern, escape))
        return NIL;
    Node *subject = linitial(arguments);
    byte_order order;
    if (orders_by_bytes(opfamily, collation, &order)) return prefix_range(subject, &reader, &order);
    if (op_in_opfamily(OID_TEXT_LIKE_OP, opfamily))
        return like_condition(subject, &reader, exact_piece, OID_TEXT_LIKE_OP);
    return NIL;
}

/* ---- ruraziz_ilike: a wider pattern for the server's ILIKE --------------- */

/* The folded texts are UTF-8 in every database. */
static const encoding_view utf8_view = {.ready = true, .utf8 = true};

/* A constant text as the call folds it: in UTF-8, then case-folded, in the
 * current memory context; false when the runtime cannot fold it. */
static bool folded_constant(const text *value, utf8_text *folded) {
    utf8_text given = database_text_in_utf8(VARDATA_ANY(value), VARSIZE_ANY_EXHDR(value));
    if (given.length > INT32_MAX / RZH_CASE_FOLD_GROWTH) return false;
    int32_t capacity = given.length * RZH_CASE_FOLD_GROWTH, needed = 0;
    char *bytes = MemoryContextAllocExtended(CurrentMemoryContext, (Size)capacity + 1,
                                             MCXT_ALLOC_HUGE | MCXT_ALLOC_NO_OOM);
    if (!bytes || rzh_case_fold(given.bytes, given.length, bytes, capacity, &needed) != RZH_OK) return false;
    *folded = (utf8_text){bytes, needed};
    return true;
}

/*
 * A literal of the folded pattern that P' keeps: an ASCII character that
 * the folding gives for nothing but itself and its capital. Wherever the
 * folded subject holds a run of these, the subject holds the same run in
 * either case, which the server's ILIKE in the C collation (ASCII letters
 * lower-cased, nothing else changed) finds. Every other character is '%'.
 */
static bool alone_when_folded(piece part) {
    return part.kind == PIECE_EXACT && part.length == 1 && folded_ascii_stands_alone(part.bytes[0]);
}

/* subject ~~* P' for an index whose operator family has the server's ILIKE,
 * with P' made from the folded pattern under the folded escape, as the
 * module reads them. */
static List *ilike_index_conditions(List *arguments, Oid opfamily) {
    text *pattern, *escape;
    if (!op_in_opfamily(OID_TEXT_ICLIKE_OP, opfamily) || !constant_texts(arguments, &pattern, &escape))
        return NIL;
    utf8_text folded_pattern, folded_escape;
    if (!folded_constant(pattern, &folded_pattern) || (escape && !folded_constant(escape, &folded_escape)))
        return NIL;
    pattern_reader reader;
    reader_open_bytes(&reader, &utf8_view, folded_pattern, escape ? &folded_escape : NULL);
    if (!escape_usable(&reader)) return NIL;
    return like_condition(linitial(arguments), &reader, alone_when_folded, OID_TEXT_ICLIKE_OP);
}

/* The pattern in the server's own LIKE syntax, for its estimate, in *out,
 * and in *open_end whether it ends in '%'; false when the pattern misuses
 * the escape (every row then raises the error, and no estimate is needed). */
static bool server_pattern(pattern_reader *reader, StringInfo out, bool *open_end) {
    *open_end = false;
    for (piece part = next_piece(reader); part.kind != PIECE_END; part = next_piece(reader)) {
        if (part.kind == PIECE_MISUSED_ESCAPE) return false;
        *open_end = part.kind == PIECE_ANY;
        if (part.kind == PIECE_ANY) appendStringInfoChar(out, '%');
        else if (part.kind == PIECE_ONE) appendStringInfoChar(out, '_');
        else append_literal(out, part);
    }
    return true;
}

/* The server's operator whose estimate stands for a call's: LIKE, or for
 * ruraziz_ilike ILIKE. */
typedef struct server_operator {
    Oid operator;
    PGFunction selectivity;
} server_operator;

static const server_operator server_like = {OID_TEXT_LIKE_OP, likesel};
static const server_operator server_ilike = {OID_TEXT_ICLIKE_OP, iclikesel};

/* The server's estimate of subject LIKE pattern (or ILIKE) under collation. */
static double server_estimate(SupportRequestSelectivity *request, const server_operator *like, List *arguments,
                              Oid collation) {
    return DatumGetFloat8(DirectFunctionCall4Coll(
        like->selectivity, collation, PointerGetDatum(request->root), ObjectIdGetDatum(like->operator),
        PointerGetDatum(arguments), Int32GetDatum(request->varRelid)));
}

static double pattern_estimate(SupportRequestSelectivity *request, const server_operator *like, Node *subject,
                               const char *pattern, int length, Oid collation) {
    return server_estimate(request, like, list_make2(subject, text_constant(pattern, length)), collation);
}

/* The share of rows that match, as the server estimates it for its own
 * LIKE from the column's statistics, with the pattern (and escape) put in
 * its syntax. A pattern that does not end in '%' also matches subjects
 * with trailing blanks, which the server's LIKE would not: their share is
 * estimated as that of the pattern followed by a blank and anything. The
 * module ignores collations, and the server's estimate refuses a
 * nondeterministic one: the database's default stands in for it. With a
 * pattern or escape that is not constant, or in a join, the planner's
 * default stands. */
static Node *estimate(SupportRequestSelectivity *request, const server_operator *like) {
    int count = list_length(request->args);
    text *pattern, *escape = NULL;
    if (request->is_join || count < 2 || count > 3) return NULL;
    Oid collation = request->inputcollid;
    if (OidIsValid(collation) && !get_collation_isdeterministic(collation)) collation = DEFAULT_COLLATION_OID;
    if (!text_constant_of(lsecond(request->args), &pattern)) {
        if (count == 3) return NULL;
        /* The server's default for a pattern known only at run time. */
        request->selectivity = server_estimate(request, like, request->args, collation);
        return (Node *)request;
    }
    if (count == 3 && !text_constant_of(lthird(request->args), &escape)) return NULL;
    pattern_reader reader;
    StringInfoData translated;
    initStringInfo(&translated);
    bool open_end;
    /* An escape that is not one character is an error at every row. */
    if (escape && (VARSIZE_ANY_EXHDR(escape) == 0 || pg_mblen(VARDATA_ANY(escape)) != (int)VARSIZE_ANY_EXHDR(escape)))
        return NULL;
    reader_open(&reader, pattern, escape);
    if (!server_pattern(&reader, &translated, &open_end)) return NULL;
    Node *subject = linitial(request->args);
    double share = pattern_estimate(request, like, subject, translated.data, translated.len, collation);
    if (!open_end) {
        appendStringInfoString(&translated, " %");
        share += pattern_estimate(request, like, subject, translated.data, translated.len, collation);
    }
    request->selectivity = Min(share, 1.0);
    return (Node *)request;
}

/* A support request for ruraziz_like, or with fold for ruraziz_ilike. */
static Node *support(Node *request, bool fold) {
    if (IsA(request, SupportRequestSelectivity))
        return estimate((SupportRequestSelectivity *)request, fold ? &server_ilike : &server_like);
    if (!IsA(request, SupportRequestIndexCondition)) return NULL;
    SupportRequestIndexCondition *condition = (SupportRequestIndexCondition *)request;
    /* Only the subject can be the indexed side. */
    if (condition->indexarg != 0 || !is_funcclause(condition->node)) return NULL;
    List *arguments = ((FuncExpr *)condition->node)->args;
    List *conditions = fold ? ilike_index_conditions(arguments, condition->opfamily)
                            : index_conditions(arguments, condition->opfamily, condition->indexcollation);
    /* The call stays as the recheck: the conditions hold more rows than match. */
    if (conditions) condition->lossy = true;
    return (Node *)conditions;
}

PG_FUNCTION_INFO_V1(ruraziz_like_support);
Datum ruraziz_like_support(PG_FUNCTION_ARGS) {
    PG_RETURN_POINTER(support((Node *)PG_GETARG_POINTER(0), false));
}

PG_FUNCTION_INFO_V1(ruraziz_ilike_support);
Datum ruraziz_ilike_support(PG_FUNCTION_ARGS) {
    PG_RETURN_POINTER(support((Node *)PG_GETARG_POINTER(0), true));
}
