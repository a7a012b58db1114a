// Printing an expression tree as a sideways diagram.
//
// Each node is one line: number head, indentation, branch character, kind
// label, then a bar (operator) or the value (leaf). A node at indent
// column I has its branch in column I and its bar in column I+9, where the
// vertical line joining its children runs. The indentation buffer is
// never rebuilt: a first child (slash) draws its parent's bar column right
// after printing its own line, a last child (backslash) blanks it just
// before, and an operator with one child blanks its own after that child.
// So every line prints the buffer's first I characters as they stand.

#include "shell/host_services.h"
#include "shell/module_entries.h"

namespace {

constexpr char blank = ' ';
constexpr char bar = '|';
constexpr char branch_middle = '-';     // the root and middle children
constexpr char branch_first = '/';
constexpr char branch_last = '\\';

constexpr int32_t level_width = 10;     // columns a child lies to the right of its parent
static_assert(DUMP_COLUMN_BETWEEN_DUMPS + level_width == 1, "the root at column 1");
// A parent here draws its children's bar (9 columns on) into the
// buffer's last byte; deeper nodes become the overflow line.
constexpr int32_t deepest_parent_column = DUMP_INDENT_BUFFER_SIZE - level_width;
constexpr int32_t label_width = 8;      // a dash, then up to 7 characters of the kind's name
constexpr int32_t name_width = label_width - 1;

// Values of the host's print interface; what they select is the host's.
constexpr int32_t dump_mode_on = -1;
constexpr int32_t dump_mode_off = 0;
constexpr int32_t dump_destination = 27;

// Closings of a number leaf, by date_kind (any other is a plain number).
constexpr const char *number_closings[] = {")", " DATE)", " TIME)", " DATETIME)"};
constexpr int32_t date_kinds = sizeof number_closings / sizeof number_closings[0];

void print_node_number(print_context *context, const where_node *node) {
    host_print(context->target, "%4d ", int64_t{node ? node->node_number : 0});
}

char *make_kind_label(print_context *context, int32_t kind, char *label) {
    label[0] = branch_middle;
    const char *name = host_node_type_name(context, kind, label);
    char copied[name_width];                 // the name may live in the label itself
    int32_t length = 0;
    for (; name && length < name_width && name[length]; length++) copied[length] = name[length];
    for (int32_t i = 0; i < length; i++) label[1 + i] = copied[i];
    for (int32_t i = 1 + length; i < label_width; i++) label[i] = branch_middle;
    return label;
}

void print_leaf_value(print_context *context, const where_node *node) {
    void *target = context->target;
    switch (node->kind) {
    case WHERE_LEAF_NAME:
    case WHERE_LEAF_OTHER_NAME:
        host_print_line(target, "(%*v)", int64_t{node->body.named.name_length},
                        node->body.named.name);
        break;
    case WHERE_LEAF_NUMBER: {
        const int32_t date_kind = node->body.number.date_kind;
        host_print(target, "(%g", node->body.number.value);
        const bool dated = date_kind > 0 && date_kind < date_kinds;
        host_print_line(target, number_closings[dated ? date_kind : 0]);
        break;
    }
    case WHERE_LEAF_TEXT:
        host_print_line(target, "(%'%*s%')", int64_t{node->body.text.text_length},
                        node->body.text.text);
        break;
    case WHERE_LEAF_FIELD:
        host_print_line(target, "(%*v%d.%d)", int64_t{node->body.field.name_length},
                        node->body.field.name, int64_t{node->body.field.width},
                        int64_t{node->body.field.decimals});
        break;
    case WHERE_LEAF_COLUMN:
        host_print_line(target, "(%*v)", int64_t{node->body.column.name_length},
                        node->body.column.name);
        break;
    default:
        host_print_end(target);
    }
}

void dump_node(print_context *context, const where_node *node, char branch);

// Buffer character I-1 is the parent's bar column.
void before_own_line(print_context *context, int32_t column, char branch) {
    if (branch == branch_last) context->indent_buffer[column - 1] = blank;
}

void after_own_line(print_context *context, int32_t column, char branch) {
    if (branch == branch_first) context->indent_buffer[column - 1] = bar;
}

void dump_empty(print_context *context, int32_t column, char branch) {
    before_own_line(context, column, branch);
    print_node_number(context, nullptr);
    host_print_line(context->target, "%*s%c-empty-", int64_t{column}, context->indent_buffer,
                    int64_t{branch});
    after_own_line(context, column, branch);
}

// Number head, indentation, branch and label; an operator's line ends
// with its bar, a leaf's stays open for the value.
void print_node_head(print_context *context, const where_node *node, int32_t column, char branch,
                     bool is_operator) {
    char label[label_width];
    print_node_number(context, node);
    make_kind_label(context, node->kind, label);
    if (is_operator)
        host_print_line(context->target, "%*s%c%8b|", int64_t{column}, context->indent_buffer,
                        int64_t{branch}, label);
    else
        host_print(context->target, "%*s%c%8b", int64_t{column}, context->indent_buffer,
                   int64_t{branch}, label);
}

const where_node *child_at(const where_node *node, int32_t index) {
    if (index < WHERE_INLINE_CHILDREN) return node->body.op.children[index];
    return host_node_child(node, index);   // asked just before the child is printed
}

void dump_operator(print_context *context, const where_node *node, int32_t column, char branch) {
    const int32_t children = node->body.op.child_count;
    if (children >= 1) dump_node(context, node->body.op.children[0], branch_first);
    before_own_line(context, column, branch);
    if (children == 1 && column <= deepest_parent_column)
        context->indent_buffer[column + level_width - 1] = blank;
    print_node_head(context, node, column, branch, true);
    after_own_line(context, column, branch);
    for (int32_t i = 1; i < children; i++)
        dump_node(context, child_at(node, i), i == children - 1 ? branch_last : branch_middle);
}

void dump_leaf(print_context *context, const where_node *node, int32_t column, char branch) {
    before_own_line(context, column, branch);
    print_node_head(context, node, column, branch, false);
    after_own_line(context, column, branch);
    print_leaf_value(context, node);
}

void dump_node(print_context *context, const where_node *node, char branch) {
    if (context->indent_column > deepest_parent_column) {
        host_print_line(context->target, "...overflow tree print...");
        return;
    }
    context->indent_column += level_width;
    const int32_t column = context->indent_column;
    if (!node)
        dump_empty(context, column, branch);
    else if (node->kind >= WHERE_FIRST_OPERATOR_KIND)
        dump_operator(context, node, column, branch);
    else
        dump_leaf(context, node, column, branch);
    context->indent_column -= level_width;
}

}  // namespace

void dump_where_tree(print_context *context, const where_node *root) {
    if (!context->indent_buffer) {
        memory_pool *pool = context->pool;
        context->indent_buffer = static_cast<char *>(
            pool->allocate(pool, DUMP_INDENT_BUFFER_SIZE, RZ_ALLOCATE_DUMP_FLAGS));
    }
    if (!context->indent_buffer) return;
    __builtin_memset(context->indent_buffer, blank, DUMP_INDENT_BUFFER_SIZE);
    context->indent_column = DUMP_COLUMN_BETWEEN_DUMPS;
    host_print_mode(context->target, dump_mode_on);
    dump_node(context, root, branch_middle);
    host_print_end(context->target);
    host_print_mode(context->target, dump_mode_off);
}

void dump_where_tree_to_destination(const where_node *root, intptr_t, intptr_t a, intptr_t b) {
    dump_where_tree(host_print_destination(0, dump_destination, a, b)->context, root);
}

void dump_where_tree_by_handle(void *handle, const where_node *root, intptr_t a, intptr_t b) {
    dump_where_tree(host_print_context(handle, 0, a, b), root);
}
