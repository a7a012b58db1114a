// Listing and printing: the WHERE formatter, the printer, the node names
// and trees, and the calls that list a clause or dump a tree.

#include "runtime/runtime.h"
#include "runtime/services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

// Serves the module's listing and printing callbacks, and builds the expression trees it can dump.
// For a listing, the conditions travel through the clause's format_value to the format service,
// which wraps them and links the lines in pool memory. For a dump, the printing services gather
// text in open_line and hand each finished line to the caller's callback. A call record entered on
// the thread before the module runs, and left after it, is how the child and context services find
// the current tree and context. A tree owns its nodes and texts, so node pointers end with it.
struct rzh_tree {
    std::vector<std::unique_ptr<where_node>> nodes;
    // Each text has its own heap string, so the pointer a node keeps into it stays good when this
    // vector grows.
    std::vector<std::unique_ptr<std::string>> texts;
    // Children that don't fit in the node itself, keyed by the parent's address. Entry 0 is the
    // child with index WHERE_INLINE_CHILDREN.
    std::unordered_map<const where_node *, std::vector<where_node *>> extra_children;
};

namespace {

constexpr int32_t prefix_room = 6;      // "WHERE " before each line's text

// Splits text into lines of at most width characters, at blanks where it can.
std::vector<std::string> wrap(const std::string &text, size_t width) {
    // At width 0 the cut below would fall on start itself and the loop would never advance.
    width = std::max<size_t>(width, 1);
    std::vector<std::string> lines;
    size_t start = 0;
    while (text.size() - start > width) {
        // The search begins one past the last character that fits, so a blank right after a full
        // line counts. With width 5, "abcde fgh" is cut at 5 and gives "abcde" and "fgh".
        size_t cut = text.rfind(' ', start + width);
        // A word longer than the width is split hard: "abcdefgh" at width 3 becomes "abc", "def"
        // and "gh". A blank at start itself is no use either, as it would give an empty line.
        if (cut == std::string::npos || cut <= start) cut = start + width;
        lines.push_back(text.substr(start, cut - start));
        start = cut;
        while (start < text.size() && text[start] == ' ') start++;
    }
    // Empty text still yields one empty line, while blanks skipped at the end of a longer text add
    // none.
    if (start < text.size() || lines.empty()) lines.push_back(text.substr(start));
    return lines;
}

// Record and text share one pool block. No terminator is written, so a reader has to go by length.
// Returns null when the pool refuses.
where_line *new_line(memory_pool *pool, int32_t number, const std::string &text) {
    auto *line = static_cast<where_line *>(
        pool->allocate(pool, static_cast<int64_t>(sizeof(where_line) + text.size()), 0));
    if (!line) return nullptr;
    line->number = number;
    line->length = static_cast<int32_t>(text.size());
    std::memcpy(line->text, text.data(), text.size());
    return line;
}

void append_number(std::string *out, const char *format, long long value) {
    // A 64-bit value takes at most 20 characters with its sign, so 32 leaves room for the
    // terminator.
    char number[32];
    std::snprintf(number, sizeof number, format, value);
    *out += number;
}

constexpr rzh::kind_name runtime_kind_names[] = {
    {WHERE_LEAF_NAME,       "VAR"},     {WHERE_LEAF_NUMBER,     "NUM"},     {WHERE_LEAF_TEXT,       "STR"},
    {WHERE_LEAF_OTHER_NAME, "PARAM"},   {WHERE_LEAF_FIELD,      "FIELD"},   {WHERE_LEAF_COLUMN,     "COLUMN"},
    {RZH_KIND_AND,          "AND"},     {RZH_KIND_OR,           "OR"},      {RZH_KIND_NOT,          "NOT"},
    {RZH_KIND_EQ,           "EQ"},      {RZH_KIND_NE,           "NE"},      {RZH_KIND_LT,           "LT"},
    {RZH_KIND_GT,           "GT"},      {RZH_KIND_LE,           "LE"},      {RZH_KIND_GE,           "GE"},
    {RZH_KIND_LIKE,         "LIKE"},    {RZH_KIND_NOT_LIKE,     "NOTLIKE"}, {RZH_KIND_SOUNDS_LIKE,  "SOUNDS"},
    {RZH_KIND_IN,           "IN"},      {RZH_KIND_NOT_IN,       "NOTIN"},   {RZH_KIND_BETWEEN,      "BETWEEN"},
    {RZH_KIND_NOT_BETWEEN,  "NOTBTWN"}, {RZH_KIND_IS_NULL,      "ISNULL"},  {RZH_KIND_IS_NOT_NULL,  "NOTNULL"},
};

rzh::print_target *target_of(void *target) { return static_cast<rzh::print_target *>(target); }

// The callback gets a pointer into open_line, which is cleared right after, so it must copy any
// text it wants to keep. The line is cleared even without a callback, or its text would run into
// the next one.
void end_line(rzh::print_target *t) {
    if (t->line) t->line(t->user, t->open_line->data(), t->open_line->size());
    t->open_line->clear();
    t->line_open = false;
}

void append_formatted(void *target, const char *format, va_list ap) {
    rzh::append_print_format(target_of(target)->open_line, format, ap);
}

// What slots 4 and 5 print to outside a dump: a context whose pool
// refuses the buffer, so they print nothing.
void *refuse_block(memory_pool *, int64_t, uint32_t) { return nullptr; }
void release_nothing(memory_pool *, void *, int64_t, uint32_t) {}
memory_pool refusing_pool = {refuse_block, release_nothing};
// One for each thread, because callers receive it as a writable object.
thread_local print_context idle_context = [] {
    print_context c{};
    c.pool = &refusing_pool;
    return c;
}();
thread_local print_destination destination{};

// The idle context also serves during rzh_list_where, whose call record carries no context.
print_context *dump_context() {
    rzh::call *c = rzh::current_call();
    return c && c->context ? c->context : &idle_context;
}

// Fills the node through make before the tree takes it over, so a node is listed only once
// complete. Running out of memory becomes a null result, since the functions that use this are
// called from C. A null tree gives null too, which lets a failed rzh_tree_create pass through the
// building calls.
template <typename Make>
where_node *add_node(rzh_tree *tree, int16_t kind, int16_t number, Make &&make) {
    if (!tree) return nullptr;
    try {
        auto node = std::make_unique<where_node>();
        node->kind = kind;
        node->node_number = number;
        make(node.get());
        tree->nodes.push_back(std::move(node));
        return tree->nodes.back().get();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// Names longer than WHERE_NAME_CAPACITY are cut, and no terminator is added; the returned length
// is what was kept. A null name counts as empty whatever length says.
int16_t copy_name(char *to, const char *name, size_t length) {
    const size_t kept = name ? std::min(length, size_t{WHERE_NAME_CAPACITY}) : 0;
    if (kept) std::memcpy(to, name, kept);
    return static_cast<int16_t>(kept);
}

}  // namespace

namespace rzh {

// Only a count of 1 takes the singular: "(1 line)", but "(0 lines)". The longest possible count
// still fits the buffer.
std::string listing_heading(int64_t line_count) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "WHERE clause (%lld line%s):",
                  static_cast<long long>(line_count), line_count == 1 ? "" : "s");
    return buffer;
}

// The blank is added even when the prefix is null. Text is taken by length and needs no
// terminator; a length of zero or less adds nothing.
std::string listing_line(const char *prefix, const char *text, int64_t length) {
    std::string line = prefix ? prefix : "";
    line += ' ';
    if (text && length > 0) line.append(text, static_cast<size_t>(length));
    return line;
}

// Every part of a wrapped condition carries that condition's number, counted from 1. At width 46
// the text gets 40 columns, so a short condition followed by one of 60 characters gives lines
// numbered 1, 2, 2. A null condition is listed as an empty line, which keeps the numbering in step
// with the array.
std::vector<numbered_line> format_conditions(const char *const *conditions, size_t count,
                                             int32_t width) {
    std::vector<numbered_line> lines;
    for (size_t i = 0; i < count; i++)
        for (std::string &part : wrap(conditions[i] ? conditions[i] : "",
                                      static_cast<size_t>(std::max(width - prefix_room, 1))))
            lines.push_back({static_cast<int32_t>(i + 1), std::move(part)});
    return lines;
}

int32_t link_lines(memory_pool *pool, const std::vector<numbered_line> &lines, where_line **first) {
    // Points at the place where the next line's address belongs: first the caller's head, then the
    // next field of the line just made. The first line therefore needs no case of its own.
    where_line **link = first;
    *link = nullptr;
    for (const numbered_line &line : lines) {
        where_line *made = new_line(pool, line.number, line.text);
        if (!made) {
            *first = nullptr;           // the caller is told to read none
            return where_format_no_memory;
        }
        *link = made;
        link = &made->next;
    }
    return 0;
}

// Follows the module's own format language, not printf's. Integers and characters arrive as 64-bit
// arguments, "*s" and "*v" take a count and then a pointer, and "8b" takes a pointer to eight
// characters. An unknown letter prints a marker and consumes no argument.
void append_print_format(std::string *out, const char *format, va_list ap) {
    for (const char *p = format; *p; p++) {
        if (*p != '%') {
            *out += *p;
            continue;
        }
        p++;
        // For two-character forms the branch steps over the first character and the loop over the
        // second. In "%4d", p moves from '4' to 'd' here and past it in the loop, and the value 7
        // prints as three blanks and a 7. The comparison stops at the terminator, so a short
        // format is not read beyond its end.
        if (std::strncmp(p, "4d", 2) == 0) {
            append_number(out, "%4lld", static_cast<long long>(va_arg(ap, int64_t)));
            p++;
        } else if (*p == 'd') {
            append_number(out, "%lld", static_cast<long long>(va_arg(ap, int64_t)));
        } else if (std::strncmp(p, "*s", 2) == 0 || std::strncmp(p, "*v", 2) == 0) {
            // A negative count would turn into a huge size when cast, so it becomes 0. Both
            // arguments are taken before the null test, or the ones after them would be read out
            // of step.
            const int64_t count = std::max<int64_t>(va_arg(ap, int64_t), 0);
            const char *chars = va_arg(ap, const char *);
            if (chars) out->append(chars, static_cast<size_t>(count));
            p++;
        } else if (*p == 'c') {
            *out += static_cast<char>(va_arg(ap, int64_t));
        } else if (std::strncmp(p, "8b", 2) == 0) {
            // Eight characters are copied whatever they hold, blanks and zero bytes included.
            out->append(va_arg(ap, const char *), 8);
            p++;
        } else if (*p == 'g') {
            char number[64];
            std::snprintf(number, sizeof number, "%g", va_arg(ap, double));
            *out += number;
        } else if (*p == '\'' || *p == '%') {
            *out += *p;
        } else {
            *out += "<bad format>";
            // A format ending in '%' leaves p on the terminator; without the break the loop would
            // step past it and read on.
            if (!*p) break;
        }
    }
}

std::span<const kind_name> kind_names() { return runtime_kind_names; }

// Gives null for a kind that has no row in the table. The names are static, so the caller has
// nothing to free.
const char *kind_name_of(int32_t kind) {
    for (const kind_name &k : runtime_kind_names)
        if (k.kind == kind) return k.name;
    return nullptr;
}

where_node *tree_child(const rzh_tree *tree, const where_node *node, int32_t index) {
    // Lower indexes belong to the node's inline array and are not looked up here. The test also
    // keeps a negative index from becoming a huge position in the subtraction below.
    if (!tree || index < WHERE_INLINE_CHILDREN) return nullptr;
    // The node serves only as a key and is never read, so an unknown or null node simply finds
    // nothing.
    auto it = tree->extra_children.find(node);
    const size_t extra = static_cast<size_t>(index - WHERE_INLINE_CHILDREN);
    if (it == tree->extra_children.end() || extra >= it->second.size()) return nullptr;
    return it->second[extra];
}

}  // namespace rzh

extern "C" {

// The handle given out is an rzh_pool, the type the format and destroy services cast it back to.
// On failure the handle is left unwritten.
int32_t rzh_service_host_pool_create(void **pool_handle, int32_t, int32_t, int32_t, void *) {
    rzh_pool *pool = nullptr;
    if (rzh_pool_create(&pool) != RZH_OK) return rzh::pool_create_no_memory;
    *pool_handle = pool;
    return 0;
}

int32_t rzh_service_host_pool_destroy(void *pool_handle) {
    rzh_pool_destroy(static_cast<rzh_pool *>(pool_handle));
    return 0;
}

int32_t rzh_service_host_where_format(void *pool_handle, void *clause_value, int32_t width, int32_t,
                                      int32_t *count, where_line **first_line) {
    // The cast relies on clause_value being the where_conditions that rzh_list_where stored in
    // format_value.
    const auto *clause = static_cast<const rzh::where_conditions *>(clause_value);
    try {
        const auto lines = rzh::format_conditions(clause->conditions, clause->count, width);
        const int32_t status =
            rzh::link_lines(rzh::object_of(static_cast<rzh_pool *>(pool_handle)), lines, first_line);
        // Counts the lines after wrapping, which can be more than the conditions. It is written
        // only on success.
        if (status == 0) *count = static_cast<int32_t>(lines.size());
        return status;
    } catch (const std::bad_alloc &) {
        return rzh::where_format_no_memory;
    }
}

int32_t rzh_service_host_print_mode(void *, int32_t) { return 0; }

// Adds to the open line without delivering it. Printing "A" here and then "B" through
// rzh_service_host_print_line reaches the callback once, as "AB".
int32_t rzh_service_host_print(void *target, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    append_formatted(target, format, ap);
    va_end(ap);
    target_of(target)->line_open = true;
    return 0;
}

int32_t rzh_service_host_print_line(void *target, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    append_formatted(target, format, ap);
    va_end(ap);
    end_line(target_of(target));
    return 0;
}

// Delivers a line left open by rzh_service_host_print. When none is open it does nothing, so no
// stray empty line appears.
int32_t rzh_service_host_print_end(void *target) {
    if (target && target_of(target)->line_open) end_line(target_of(target));
    return 0;
}

where_node *rzh_service_host_node_child(const where_node *node, int32_t index) {
    rzh::call *c = rzh::current_call();
    // The tree comes from the thread's call record because nodes don't point to their tree.
    // Outside a call, or in one without a tree, there is no child to give.
    return c ? rzh::tree_child(c->tree, node, index) : nullptr;
}

const char *rzh_service_host_node_type_name(print_context *, int32_t kind, char *) {
    return rzh::kind_name_of(kind);
}

print_context *rzh_service_host_print_context(void *, intptr_t, intptr_t, intptr_t) {
    return dump_context();
}

print_destination *rzh_service_host_print_destination(intptr_t, int32_t, intptr_t, intptr_t) {
    // Set again at each request: the context of an earlier dump lived on that call's stack and is
    // gone.
    destination.context = dump_context();
    return &destination;
}

rzh_result rzh_list_where(const rzh_module *module, const char *const *conditions, size_t count,
                          rzh_line_fn line, void *user) {
    // A null array is accepted when count is 0.
    if (!module || !line || (count && !conditions)) return rzh::finish(RZH_ERROR_ARGUMENT, 0, "");
    rzh::where_conditions value{conditions, count};
    auto clause = std::make_unique<where_clause>();
    clause->format_value = &value;
    std::string open_line;
    rzh::print_target target{line, user, &open_line, false};
    rzh::call c{};
    c.target = &target;
    // The record lives in this frame, so leave must take it off the thread's chain before the
    // function returns.
    rzh::enter(&c);
    const int32_t status = rzh::entries_of(module)->list_where_clause(clause.get());
    rzh::leave(&c);
    if (status == 0) return rzh::finish(RZH_OK, 0, "");
    // This is the status the format service returns when the pool or the heap runs out; other
    // nonzero values are passed on as the module's own.
    const bool no_memory = status == rzh::where_format_no_memory;
    return rzh::finish(no_memory ? RZH_ERROR_NO_MEMORY : RZH_ERROR_MODULE_STATUS, status,
                       no_memory ? "no memory for the listing" : "the listing failed");
}

rzh_result rzh_dump_tree(const rzh_module *module, rzh_pool *pool, const rzh_tree *tree,
                         const where_node *root, rzh_line_fn line, void *user) {
    if (!module || !pool || !line) return rzh::finish(RZH_ERROR_ARGUMENT, 0, "");
    std::string open_line;
    rzh::print_target target{line, user, &open_line, false};
    print_context context{};
    context.target = &target;
    context.pool = rzh::object_of(pool);
    context.indent_column = DUMP_COLUMN_BETWEEN_DUMPS;
    rzh::call c{};
    c.target = &target;
    c.tree = tree;
    c.context = &context;
    rzh::enter(&c);
    rzh::entries_of(module)->dump_where_tree(&context, root);
    rzh::leave(&c);
    if (!context.indent_buffer) return rzh::finish(RZH_ERROR_NO_MEMORY, 0, "no memory for the dump");
    // The buffer stays in the context after the dump, so it is given back here, to the same pool
    // and with the size constant for it.
    context.pool->release(context.pool, context.indent_buffer, DUMP_INDENT_BUFFER_SIZE, RZ_RELEASE_FLAGS);
    return rzh::finish(RZH_OK, 0, "");
}

rzh_tree *rzh_tree_create(void) { return new (std::nothrow) rzh_tree; }

void rzh_tree_destroy(rzh_tree *tree) { delete tree; }

// The children are only pointed to, not copied, so they must live as long as this node is used.
// child_count holds the full count, including those kept outside the node.
where_node *rzh_tree_operator(rzh_tree *tree, int16_t kind, int16_t number,
                              where_node *const *children, int32_t count) {
    if (count < 0 || (count && !children)) return nullptr;
    return add_node(tree, kind, number, [&](where_node *node) {
        node->body.op.child_count = count;
        for (int32_t i = 0; i < count; i++) {
            if (i < WHERE_INLINE_CHILDREN)
                node->body.op.children[i] = children[i];
            else
                tree->extra_children[node].push_back(children[i]);
        }
    });
}

where_node *rzh_tree_name(rzh_tree *tree, int16_t kind, int16_t number, const char *name,
                          size_t length) {
    return add_node(tree, kind, number, [&](where_node *node) {
        // Column leaves keep their name in a different member of the body; any other kind is
        // written to named, without a check that it suits the kind.
        if (kind == WHERE_LEAF_COLUMN)
            node->body.column.name_length = copy_name(node->body.column.name, name, length);
        else
            node->body.named.name_length = copy_name(node->body.named.name, name, length);
    });
}

where_node *rzh_tree_number(rzh_tree *tree, int16_t number, double value, int32_t date_kind) {
    return add_node(tree, WHERE_LEAF_NUMBER, number, [&](where_node *node) {
        node->body.number.value = value;
        node->body.number.date_kind = date_kind;
    });
}

where_node *rzh_tree_text(rzh_tree *tree, int16_t number, const char *text, size_t length) {
    return add_node(tree, WHERE_LEAF_TEXT, number, [&](where_node *node) {
        // The text is copied in full, unlike names, so the caller's buffer may go once this
        // returns. A null text counts as empty and its length is ignored.
        tree->texts.push_back(std::make_unique<std::string>(text ? text : "", text ? length : 0));
        node->body.text.text = tree->texts.back()->data();
        node->body.text.text_length = static_cast<int32_t>(tree->texts.back()->size());
    });
}

where_node *rzh_tree_field(rzh_tree *tree, int16_t number, const char *name, size_t length,
                           int16_t width, int16_t decimals) {
    return add_node(tree, WHERE_LEAF_FIELD, number, [&](where_node *node) {
        node->body.field.name_length = copy_name(node->body.field.name, name, length);
        node->body.field.width = width;
        node->body.field.decimals = decimals;
    });
}

where_node *rzh_tree_leaf(rzh_tree *tree, int16_t kind, int16_t number) {
    // Sets nothing beyond kind and number; the body stays as make_unique initialized it.
    return add_node(tree, kind, number, [](where_node *) {});
}

}  // extern "C"
