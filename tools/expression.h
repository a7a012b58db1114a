// WHERE expressions of the command-line host: parsing, the host's tree
// form, and evaluation over one row.
#pragma once

#include <ruraziz/host.h>

#include <memory>
#include <string>
#include <vector>

namespace cli {

// Node kinds, shared with the host's tree form.
enum kind : int16_t {
    column = 1,
    number = 2,
    text = 3,
    op_and = 36,
    op_or = 37,
    op_not = 38,
    op_eq = 39,
    op_ne = 40,
    op_lt = 41,
    op_gt = 42,
    op_le = 43,
    op_ge = 44,
    op_like = 45,
    op_not_like = 46,
    op_sounds_like = 47,
};

struct expr {
    kind k;
    std::vector<std::unique_ptr<expr>> children;   // LIKE: subject, pattern, escape
    std::string value;                  // column name, number text or string constant
    double numeric = 0;
    size_t begin = 0, end = 0;          // span in the source text
    int column_index = -1;              // resolved against a header
    void *like_slot = nullptr;          // the LIKE node's cache slot
    bool constant_pattern = false;
};

struct parse_error {
    std::string message;
    size_t column;                      // 0-based offset in the source
};

// Parses source; on failure returns null and fills error.
std::unique_ptr<expr> parse(const std::string &source, parse_error *error);

// The top-level AND conditions, as source text.
std::vector<std::string> conditions(const expr &root, const std::string &source);

// The host's tree form, numbered in parse order.
where_node *to_tree(const expr &root, rzh_tree *tree);

// Binds columns to header positions; on an unknown one returns it.
const expr *bind_columns(expr *root, const std::vector<std::string> &header);

struct evaluator {
    const rzh_module *module;
    rzh_pool *pool;                     // the LIKE nodes' compiled patterns
    // Compiles every LIKE node once (mode 1); returns the node whose pattern
    // or escape is wrong, with the host's message, or null.
    const expr *prepare(expr *root, std::string *error);
    bool holds(expr *root, const std::vector<std::string> &row, std::string *error);
    void release(expr *root);
};

}  // namespace cli
