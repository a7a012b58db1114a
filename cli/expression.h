// A WHERE expression of the command-line host as a tree: what the parser
// builds, the binder ties to a header's columns and the evaluator reads
// (parser.h, binder.h, evaluator.h). Once bound it is not changed, so one
// tree serves every thread of a run.
#pragma once

#include "cli/regex.h"

#include <ruraziz/host.h>

#include <memory>
#include <string>
#include <vector>

namespace cli {

// Node kinds: the runtime's, which the tree dump names, then the tool's
// own, which kind_name names for it. ILIKE and the functions stay out of
// the runtime's kinds: they are this tool's language, and a kind the
// runtime lists is a number it keeps for every program forever.
enum kind : int16_t {
    column = RZH_LEAF_NAME,
    number = RZH_LEAF_NUMBER,
    text = RZH_LEAF_TEXT,
    op_and = RZH_KIND_AND,
    op_or = RZH_KIND_OR,
    op_not = RZH_KIND_NOT,
    op_eq = RZH_KIND_EQ,
    op_ne = RZH_KIND_NE,
    op_lt = RZH_KIND_LT,
    op_gt = RZH_KIND_GT,
    op_le = RZH_KIND_LE,
    op_ge = RZH_KIND_GE,
    op_like = RZH_KIND_LIKE,
    op_not_like = RZH_KIND_NOT_LIKE,
    op_sounds_like = RZH_KIND_SOUNDS_LIKE,
    op_in = RZH_KIND_IN,                // subject, then the list
    op_not_in = RZH_KIND_NOT_IN,
    op_between = RZH_KIND_BETWEEN,      // subject, low, high
    op_not_between = RZH_KIND_NOT_BETWEEN,
    op_is_null = RZH_KIND_IS_NULL,
    op_is_not_null = RZH_KIND_IS_NOT_NULL,
    op_ilike = RZH_KIND_HOST_FIRST,     // subject, pattern, escape: LIKE with both sides case-folded
    op_not_ilike,
    op_regex,                           // subject, pattern, flags (regexp_like's): a search, through RE2
    op_not_regex,
    // Values computed from their children, from here to the end.
    fn_lower,                           // lower(x), upper(x), unaccent(x): through ICU
    fn_upper,
    fn_unaccent,
    fn_length,                          // length(x): characters
    fn_trim,                            // trim(x), ltrim(x), rtrim(x): blanks off
    fn_ltrim,
    fn_rtrim,
    fn_substr,                          // text, start, count
    fn_coalesce,                        // the first value that is not NULL
    op_concat,                          // a || b || ...: every operand, one node
    op_add,                             // exact decimal arithmetic (decimal.h): two operands
    op_subtract,
    op_multiply,
    op_divide,
    op_modulo,
    op_negate,                          // -x and +x of a value that is not a constant: one operand
    op_plus,
    fn_abs,
    fn_round,                           // x [, places]
};

// The dump's name of one of the tool's own kinds (null for any other), as
// the runtime's rzh_kind_name_fn.
const char *kind_name(void *unused, int32_t kind);

inline bool is_computed(kind k) { return k >= fn_lower; }
inline bool uses_unicode(kind k) { return k == fn_lower || k == fn_upper || k == fn_unaccent || k == op_ilike || k == op_not_ilike; }
inline bool is_like(kind k) { return k == op_like || k == op_not_like || k == op_ilike || k == op_not_ilike; }
inline bool is_ilike(kind k) { return k == op_ilike || k == op_not_ilike; }
inline bool is_regex(kind k) { return k == op_regex || k == op_not_regex; }

struct expr {
    kind k;
    std::vector<std::unique_ptr<expr>> children;   // LIKE: subject, pattern, escape
    std::string value;                  // column name, number text or string constant
    double numeric = 0;                 // a number: its value
    bool exact = true;                  // a number: doubles order it exactly (see parse_decimal)
    bool quoted_name = false;           // a column written in double quotes
    size_t begin = 0, end = 0;          // byte span in the source text
    int height = 1;                     // of the tree under it, values counted (see max_nesting)
    int column_index = -1;              // resolved against a header
    bool constant_pattern = false;      // LIKE: the pattern is a string constant
    int like_slot = -1;                 // a constant pattern: its evaluator's slot
    int text_slot = -1;                 // a computed value (one) or ILIKE (two): its evaluator's texts
    bool computed = false;              // ILIKE, a computed value, or a condition on one: read through them
    std::string folded_pattern, folded_escape;   // ILIKE: a constant pattern and the escape, case-folded
    std::shared_ptr<const regex::pattern> regex; // ~: the pattern, compiled once when parsed, read by every thread
    // A column, a whole-number constant, length(), + - * % and signs and
    // abs() of such, or a comparison of two: evaluated in 64 bits while the
    // fields are plain whole numbers (evaluator::integer_of), by the general
    // path else.
    bool integer_form = false;
    long long integer = 0;              // a whole-number constant: its value
};

// A whole expression: the text it was parsed from (messages quote it),
// its tree, and how many LIKE slots an evaluator keeps for it once bound.
struct expression {
    std::string source;
    std::unique_ptr<expr> root;
    int like_slots = 0;
    int text_slots = 0;
    bool computed = false;              // some node is computed (see expr::computed)
};

// The top-level AND conditions, as source text.
std::vector<std::string> conditions(const expr &root, const std::string &source);

// The host's tree form, numbered in parse order.
rzh_node *to_tree(const expr &root, rzh_tree *tree);

}  // namespace cli
