// WHERE expressions of the command-line host: parsing, the host's tree
// form, and evaluation over one row with SQL's three-valued logic (an
// empty field is NULL, and a comparison with NULL is neither true nor false).
#pragma once

#include "cli/csv.h"

#include <ruraziz/host.h>

#include <memory>
#include <string>
#include <vector>

namespace cli {

// Node kinds, the runtime's, so the tree dump names them.
enum kind : int16_t {
    column = WHERE_LEAF_NAME,
    number = WHERE_LEAF_NUMBER,
    text = WHERE_LEAF_TEXT,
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
};

struct expr {
    kind k;
    std::vector<std::unique_ptr<expr>> children;   // LIKE: subject, pattern, escape
    std::string value;                  // column name, number text or string constant
    double numeric = 0;
    bool quoted_name = false;           // a column written in double quotes
    size_t begin = 0, end = 0;          // byte span in the source text
    int column_index = -1;              // resolved against a header
    void *like_slot = nullptr;          // the LIKE node's cache slot
    bool constant_pattern = false;
};

constexpr int max_nesting = 1000;

struct parse_error {
    std::string message;
    size_t column;                      // 0-based byte offset in the source
};

// Parses source; on failure returns null and fills error.
std::unique_ptr<expr> parse(const std::string &source, parse_error *error);

// The top-level AND conditions, as source text.
std::vector<std::string> conditions(const expr &root, const std::string &source);

// The host's tree form, numbered in parse order.
where_node *to_tree(const expr &root, rzh_tree *tree);

// The position of the column name in header: the exact name, else the
// first that differs only in letter case; -1 when there is none.
int find_column(const std::vector<std::string> &header, const std::string &name);

// The header's names for a message, the first few of a wide one.
std::string column_list(const std::vector<std::string> &header);

// Binds columns to header positions; on failure returns false and says why
// (an unknown column, or a condition that compares constants only).
bool bind_columns(expr *root, const std::vector<std::string> &header, const std::string &source,
                  std::string *error);

enum class truth : uint8_t { no, yes, unknown };

// A pool of the runtime's, for one command or one thread; null when none
// could be made.
struct pool_holder {
    rzh_pool *pool = nullptr;
    pool_holder() { rzh_pool_create(&pool); }
    ~pool_holder() { rzh_pool_destroy(pool); }
    pool_holder(const pool_holder &) = delete;
    pool_holder &operator=(const pool_holder &) = delete;
};

// One thread's evaluation: a LIKE node's compiled pattern lives in pool.
struct evaluator {
    const rzh_module *module;
    rzh_pool *pool;
    // Compiles every LIKE node once (mode 1); returns the node whose pattern
    // or escape is wrong, with the host's message, or null.
    const expr *prepare(expr *root, std::string *error);
    // row holds at least as many fields as the header bound against.
    truth holds(expr *root, const csv_field *row, std::string *error);
    void release(expr *root);
};

}  // namespace cli
