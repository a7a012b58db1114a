/*
 * The planner's support for ruraziz_like: with a constant pattern (and
 * escape), a btree index on the subject that orders texts by their bytes
 * (text_pattern_ops, or the C collation) can give the rows whose subject
 * starts with the pattern's fixed prefix, as the server does for its own
 * LIKE. The call itself stays as the recheck, so the range only has to hold
 * every match: it is made no narrower than the prefix every matching subject
 * starts with, and none is made when that is in any doubt.
 *
 * What a match needs from the subject's bytes, in the module's rules:
 *  - the literal characters before the first '%' or '_', in that order, at
 *    its start (trailing blanks of the subject are ignored only after the
 *    pattern's end, so they do not change its start; blanks at the end of
 *    the prefix are dropped all the same);
 *  - a character of the prefix stands for the same bytes in the subject only
 *    if no other byte sequence reaches the module as the same unit: in a
 *    UTF-8 or SQL_ASCII database a valid UTF-8 character other than U+FFFD
 *    (every undecodable byte reaches the module as U+FFFD), in any other
 *    encoding an ASCII character;
 *  - a misused escape is an error at every row, so a pattern with one gets
 *    no range (an empty range would skip the rows that raise it).
 */
#include "postgres.h"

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

/* Whether a character stands for its own bytes alone; its byte length in
 * *length (1 for a byte that does not begin one). */
static bool plain_character(const unsigned char *p, int left, bool utf8, int *length) {
    *length = 1;
    if (!IS_HIGHBIT_SET(*p)) return true;
    if (!utf8) return false;
    int n = pg_utf_mblen(p);
    if (n < 2 || n > left || !pg_utf8_islegal(p, n)) return false;
    *length = n;
    /* U+FFFD: EF BF BD */
    return !(n == 3 && p[0] == 0xEF && p[1] == 0xBF && p[2] == 0xBD);
}

/*
 * The fixed prefix of pattern (bytes of the database's encoding), in
 * *prefix; false when no range may be derived: the escape is not one plain
 * character of one 16-bit unit other than '%' and '_', or the pattern
 * misuses it.
 */
static bool fixed_prefix(const unsigned char *pattern, int length, const unsigned char *escape,
                         int escape_length, StringInfo prefix) {
    int encoding = GetDatabaseEncoding();
    bool utf8 = encoding == PG_UTF8 || encoding == PG_SQL_ASCII;
    if (escape) {
        int n;
        if (escape_length == 0 || !plain_character(escape, escape_length, utf8, &n)
            || n != escape_length || n > 3 || (n == 1 && (escape[0] == '%' || escape[0] == '_')))
            return false;
    }
    bool open = true;           /* still in the prefix */
    int at = 0;
    while (at < length) {
        const unsigned char *p = pattern + at;
        int n;
        bool plain = plain_character(p, length - at, utf8, &n);
        if (escape && n == escape_length && memcmp(p, escape, (size_t)n) == 0) {
            /* The escape stands before itself, '%' or '_', which it makes literal. */
            at += n;
            if (at == length) return false;
            p = pattern + at;
            if (*p == '%' || *p == '_') n = 1, plain = true;
            else if (length - at >= escape_length && memcmp(p, escape, (size_t)escape_length) == 0)
                n = escape_length, plain = true;
            else return false;
        } else if (*p == '%' || *p == '_') {
            open = false;
            at += 1;
            continue;
        }
        if (open && plain) appendBinaryStringInfo(prefix, (const char *)p, n);
        else open = false;
        at += n;
    }
    while (prefix->len > 0 && prefix->data[prefix->len - 1] == ' ') prefix->data[--prefix->len] = '\0';
    return true;
}

/*
 * The least text above every text that starts with prefix, in byte order:
 * the prefix with its last character replaced by the next one, the last
 * characters dropped while they have none. False when none is left. The
 * prefix holds plain characters only (ASCII outside UTF-8), so the result
 * is valid text.
 */
static bool bound_above(StringInfo prefix, bool utf8) {
    while (prefix->len > 0) {
        int start = prefix->len - 1;
        while (start > 0 && ((unsigned char)prefix->data[start] & 0xC0) == 0x80) start--;
        pg_wchar c = utf8 ? utf8_to_unicode((const unsigned char *)prefix->data + start)
                          : (unsigned char)prefix->data[start];
        prefix->len = start;
        c++;
        if (c == 0xD800) c = 0xE000;                    /* no surrogates */
        if (c == 0xFFFD) c = 0xFFFE;                    /* nor the undecodable byte's unit */
        if (utf8 ? c > 0x10FFFF : c > 0x7F) continue;
        unsigned char bytes[4];
        int n = 1;
        if (utf8) {
            unicode_to_utf8(c, bytes);
            n = pg_utf_mblen(bytes);
        } else bytes[0] = (unsigned char)c;
        appendBinaryStringInfo(prefix, (const char *)bytes, n);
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

/* subject >= prefix AND subject < the bound above it, in the index's
 * operators; NIL when the index does not order by bytes. */
static List *prefix_range(List *arguments, Oid opfamily, Oid collation) {
    Node *subject = linitial(arguments);
    text *pattern, *escape = NULL;
    if (!text_constant_of(lsecond(arguments), &pattern)) return NIL;
    if (list_length(arguments) > 2 && !text_constant_of(lthird(arguments), &escape)) return NIL;

    Oid at_least, below;
    if (opfamily == TEXT_PATTERN_BTREE_FAM_OID) {
        at_least = TextPatternGreaterEqualOperator;
        below = TextPatternLessOperator;
    } else if (opfamily == TEXT_BTREE_FAM_OID && lc_collate_is_c(collation)) {
        at_least = TextGreaterEqualOperator;
        below = TextLessOperator;
    } else return NIL;
    if (!op_in_opfamily(at_least, opfamily) || !op_in_opfamily(below, opfamily)) return NIL;

    StringInfoData prefix;
    initStringInfo(&prefix);
    if (!fixed_prefix((const unsigned char *)VARDATA_ANY(pattern), VARSIZE_ANY_EXHDR(pattern),
                      escape ? (const unsigned char *)VARDATA_ANY(escape) : NULL,
                      escape ? VARSIZE_ANY_EXHDR(escape) : 0, &prefix)
        || prefix.len == 0)
        return NIL;
    List *conditions = list_make1(make_opclause(at_least, BOOLOID, false, (Expr *)subject,
                                                (Expr *)text_constant(prefix.data, prefix.len),
                                                InvalidOid, collation));
    int encoding = GetDatabaseEncoding();
    if (bound_above(&prefix, encoding == PG_UTF8 || encoding == PG_SQL_ASCII))
        conditions = lappend(conditions,
                             make_opclause(below, BOOLOID, false, (Expr *)subject,
                                           (Expr *)text_constant(prefix.data, prefix.len),
                                           InvalidOid, collation));
    return conditions;
}

/*
 * The pattern in the server's own LIKE syntax (escape '\\'), for its
 * estimate, in *out, and in *open_end whether it ends in '%'; false when
 * the escape is not one character or the pattern misuses it (every row then
 * raises the error, and no estimate is needed).
 */
static bool server_pattern(const char *pattern, int length, const char *escape, int escape_length,
                           StringInfo out, bool *open_end) {
    if (escape && (escape_length == 0 || pg_mblen(escape) != escape_length)) return false;
    *open_end = false;
    int at = 0;
    while (at < length) {
        const char *p = pattern + at;
        int n = Min(pg_mblen(p), length - at);
        *open_end = false;
        if (escape && n == escape_length && memcmp(p, escape, (size_t)n) == 0) {
            at += n;
            if (at == length) return false;
            p = pattern + at;
            n = Min(pg_mblen(p), length - at);
            bool itself = n == escape_length && memcmp(p, escape, (size_t)n) == 0;
            if (*p != '%' && *p != '_' && !itself) return false;
            if (n == 1 && (*p == '%' || *p == '_' || *p == '\\')) appendStringInfoChar(out, '\\');
        } else if (*p == '\\') {
            appendStringInfoChar(out, '\\');
        } else {
            *open_end = *p == '%';
        }
        appendBinaryStringInfo(out, p, n);
        at += n;
    }
    return true;
}

/* The server's estimate of subject LIKE pattern under collation. */
static double server_estimate(SupportRequestSelectivity *request, Node *subject, const char *pattern,
                              int length, Oid collation) {
    List *arguments = list_make2(subject, text_constant(pattern, length));
    return DatumGetFloat8(DirectFunctionCall4Coll(
        likesel, collation, PointerGetDatum(request->root), ObjectIdGetDatum(OID_TEXT_LIKE_OP),
        PointerGetDatum(arguments), Int32GetDatum(request->varRelid)));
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
static Node *estimate(SupportRequestSelectivity *request) {
    int count = list_length(request->args);
    text *pattern, *escape = NULL;
    if (request->is_join || count < 2 || count > 3) return NULL;
    Oid collation = request->inputcollid;
    if (OidIsValid(collation) && !get_collation_isdeterministic(collation)) collation = DEFAULT_COLLATION_OID;
    if (!text_constant_of(lsecond(request->args), &pattern)) {
        if (count == 3) return NULL;
        /* The server's default for a pattern known only at run time. */
        request->selectivity = DatumGetFloat8(DirectFunctionCall4Coll(
            likesel, collation, PointerGetDatum(request->root), ObjectIdGetDatum(OID_TEXT_LIKE_OP),
            PointerGetDatum(request->args), Int32GetDatum(request->varRelid)));
        return (Node *)request;
    }
    if (count == 3 && !text_constant_of(lthird(request->args), &escape)) return NULL;
    StringInfoData translated;
    initStringInfo(&translated);
    bool open_end;
    if (!server_pattern(VARDATA_ANY(pattern), VARSIZE_ANY_EXHDR(pattern), escape ? VARDATA_ANY(escape) : NULL,
                        escape ? VARSIZE_ANY_EXHDR(escape) : 0, &translated, &open_end))
        return NULL;
    Node *subject = linitial(request->args);
    double share = server_estimate(request, subject, translated.data, translated.len, collation);
    if (!open_end) {
        appendStringInfoString(&translated, " %");
        share += server_estimate(request, subject, translated.data, translated.len, collation);
    }
    request->selectivity = Min(share, 1.0);
    return (Node *)request;
}

PG_FUNCTION_INFO_V1(ruraziz_like_support);
Datum ruraziz_like_support(PG_FUNCTION_ARGS) {
    Node *request = (Node *)PG_GETARG_POINTER(0);
    if (IsA(request, SupportRequestSelectivity))
        PG_RETURN_POINTER(estimate((SupportRequestSelectivity *)request));
    if (!IsA(request, SupportRequestIndexCondition)) PG_RETURN_POINTER(NULL);
    SupportRequestIndexCondition *condition = (SupportRequestIndexCondition *)request;
    /* Only the subject can be the indexed side. */
    if (condition->indexarg != 0 || !is_funcclause(condition->node)) PG_RETURN_POINTER(NULL);
    List *range = prefix_range(((FuncExpr *)condition->node)->args, condition->opfamily,
                               condition->indexcollation);
    if (range) condition->lossy = true;
    PG_RETURN_POINTER(range);
}
