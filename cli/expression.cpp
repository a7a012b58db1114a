// The expression's forms for the host: its conditions as text and its tree.

#include "cli/expression.h"

namespace cli {

// The spans are byte offsets, so source must be the very text that root was parsed from. Only the
// root's own AND is split: "a = 1 OR b = 2" comes back whole, as one entry.
std::vector<std::string> conditions(const expr &root, const std::string &source) {
    std::vector<std::string> out;
    if (root.k == op_and) {
        for (const auto &child : root.children) out.push_back(source.substr(child->begin, child->end - child->begin));
    } else {
        out.push_back(source.substr(root.begin, root.end - root.begin));
    }
    return out;
}

namespace {
struct own_kind_name {
    kind k;
    const char *name;
};
constexpr own_kind_name own_kind_names[] = {
    {op_ilike, "ILIKE"}, {op_not_ilike, "NOTILK"}, {fn_lower, "LOWER"}, {fn_upper, "UPPER"}, {fn_unaccent, "UNACCNT"},
    {op_regex, "REGEX"}, {op_not_regex, "NOTREGX"}, {fn_length, "LENGTH"}, {fn_trim, "TRIM"}, {fn_ltrim, "LTRIM"},
    {fn_rtrim, "RTRIM"}, {fn_substr, "SUBSTR"}, {fn_coalesce, "COALESC"}, {op_concat, "CONCAT"},
    {op_add, "ADD"}, {op_subtract, "SUB"}, {op_multiply, "MUL"}, {op_divide, "DIV"}, {op_modulo, "MOD"},
    {op_negate, "NEG"}, {op_plus, "PLUS"}, {fn_abs, "ABS"}, {fn_round, "ROUND"},
};
}  // namespace

const char *kind_name(void *, int32_t k) {
    for (const own_kind_name &own : own_kind_names)
        if (own.k == k) return own.name;
    return nullptr;
}

namespace {
rzh_node *tree_of(const expr &e, rzh_tree *tree, int16_t *next_number) {
    const int16_t id = (*next_number)++;
    switch (e.k) {
    case column: return rzh_tree_name(tree, column, id, e.value.data(), e.value.size());
    case number: return rzh_tree_number(tree, id, e.numeric, 0);
    case text: return rzh_tree_text(tree, id, e.value.data(), e.value.size());
    default: break;
    }
    std::vector<rzh_node *> children;
    for (const auto &child : e.children) children.push_back(tree_of(*child, tree, next_number));
    return rzh_tree_operator(tree, e.k, id, children.data(), static_cast<int32_t>(children.size()));
}
}  // namespace

rzh_node *to_tree(const expr &root, rzh_tree *tree) {
    int16_t next = 1;
    return tree_of(root, tree, &next);
}
}  // namespace cli
