// Listing and printing services of the reference host: pools for the
// listing, the WHERE formatter, the printer and access to trees.

#include "host/reference_host.h"
#include "host/services.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>

namespace refhost {
namespace {

// Children that do not fit in the node itself, keyed by node. tree::op fills it,
// ref_host_node_child reads it and the tree's destructor erases the entries, so a later node at
// the same address cannot inherit them.
std::unordered_map<const where_node *, std::vector<where_node *>> extra_children;

constexpr int32_t prefix_room = 6;      // "WHERE " before each line's text

// Splits text into lines of at most width characters, at blanks where it can.
std::vector<std::string> wrap(const std::string &text, size_t width) {
    std::vector<std::string> lines;
    size_t start = 0;
    // start never passes the end of the text, so the unsigned subtraction cannot wrap.
    while (text.size() - start > width) {
        // The search includes the character just past the width, so words that fill the line
        // exactly stay whole: "ab cd ef" at width 5 gives "ab cd" and "ef".
        size_t cut = text.rfind(' ', start + width);
        // Without a blank after start the word is cut at the width, which keeps the loop moving:
        // "abcdefg" at width 3 gives "abc", "def" and "g". The width must be above 0 for that.
        if (cut == std::string::npos || cut <= start) cut = start + width;
        lines.push_back(text.substr(start, cut - start));
        start = cut;
        while (start < text.size() && text[start] == ' ') start++;
    }
    // Empty text still yields one empty line, so a condition is never lost from the listing.
    // Blanks skipped at the end of a longer text add no line.
    if (start < text.size() || lines.empty()) lines.push_back(text.substr(start));
    return lines;
}

// The characters follow the header in the same pool block and have no terminator; length alone
// says where they end.
where_line *new_line(pool *in, int32_t number, const std::string &text) {
    auto *line = static_cast<where_line *>(
        in->allocate(static_cast<int64_t>(sizeof(where_line) + text.size()), 0));
    line->number = number;
    line->length = static_cast<int32_t>(text.size());
    std::memcpy(line->text, text.data(), text.size());
    return line;
}

// The host's print formats: %4d and %d (int64), %*s and %*v (int64 count,
// then characters), %c (int64), %8b (eight characters), %g (double), %'
// (an apostrophe, no argument), %% (a percent sign).
std::string format(const char *fmt, va_list ap) {
    std::string out;
    char number[64];
    for (const char *p = fmt; *p; p++) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // Each branch leaves p on the last character of its conversion, and the loop's own step
        // moves past it. Two-character conversions therefore need the extra p++.
        p++;
        if (std::strncmp(p, "4d", 2) == 0) {
            std::snprintf(number, sizeof number, "%4lld", static_cast<long long>(va_arg(ap, int64_t)));
            out += number;
            p++;
        } else if (*p == 'd') {
            out += std::to_string(va_arg(ap, int64_t));
        } else if (std::strncmp(p, "*s", 2) == 0 || std::strncmp(p, "*v", 2) == 0) {
            // A negative count prints nothing, but the pointer after it is still taken so that
            // later arguments stay in step.
            const int64_t count = std::max<int64_t>(va_arg(ap, int64_t), 0);
            const char *chars = va_arg(ap, const char *);
            out.append(chars, static_cast<size_t>(count));
            p++;
        } else if (*p == 'c') {
            out += static_cast<char>(va_arg(ap, int64_t));
        } else if (std::strncmp(p, "8b", 2) == 0) {
            out.append(va_arg(ap, const char *), 8);
            p++;
        } else if (*p == 'g') {
            std::snprintf(number, sizeof number, "%g", va_arg(ap, double));
            out += number;
        } else if (*p == '\'') {
            out += '\'';
        } else if (*p == '%') {
            out += '%';
        } else {
            // An unknown conversion takes no argument. If the text ends right after the percent
            // sign, the loop must stop here, or its next step would run past the terminator.
            out += "<bad format>";
            if (!*p) break;
        }
    }
    return out;
}

print_target *target_of(void *target) { return static_cast<print_target *>(target); }

// Adds to the open line without closing it; the caller decides whether the line stays open or
// ends.
print_target *append_formatted(void *target, const char *fmt, va_list ap) {
    print_target *t = target_of(target);
    t->print_calls++;
    t->open_line += format(fmt, ap);
    return t;
}

// Clearing line_open keeps a following ref_host_print_end from adding a second, empty line.
void end_line(print_target *t) {
    t->lines.push_back(t->open_line);
    t->open_line.clear();
    t->line_open = false;
}

}  // namespace

diag_state &diag() {
    static diag_state state = [] {
        diag_state initial;
        initial.kind_names = default_kind_names();
        return initial;
    }();
    return state;
}

const std::unordered_map<int32_t, std::string> &default_kind_names() {
    static const std::unordered_map<int32_t, std::string> names = {
        {1, "VAR"},     {2, "NUM"},      {3, "STR"},      {4, "PARAM"},   {19, "FIELD"},
        {21, "COLUMN"}, {36, "AND"},     {37, "OR"},      {38, "NOT"},    {39, "EQ"},
        {40, "NE"},     {41, "LT"},      {42, "GT"},      {43, "LE"},     {44, "GE"},
        {45, "LIKE"},   {46, "NOTLIKE"}, {47, "SOUNDS"},
    };
    return names;
}

void reset_diag() {
    diag_state &d = diag();
    // The state is assigned in place, so references from diag() stay valid, while recorded
    // arguments and prepared answers are dropped.
    d = diag_state{};
    d.kind_names = default_kind_names();
}

tree::~tree() {
    for (where_node *node : nodes_) {
        extra_children.erase(node);
        delete node;
    }
    for (std::string *text : texts_) delete text;
}

// nodes_ owns every node made here, so callers must not delete one, and no node outlives its tree.
where_node *tree::add(int16_t kind, int16_t number) {
    auto *node = new where_node{};
    node->kind = kind;
    node->node_number = number;
    nodes_.push_back(node);
    return node;
}

where_node *tree::op(int16_t kind, int16_t number, const std::vector<where_node *> &children) {
    where_node *node = add(kind, number);
    node->body.op.child_count = static_cast<int32_t>(children.size());
    for (size_t i = 0; i < children.size(); i++) {
        // child_count covers all children, but only the first WHERE_INLINE_CHILDREN sit in the
        // node. The rest keep their order in extra_children, where child i is at i -
        // WHERE_INLINE_CHILDREN. Null children keep their places too.
        if (i < WHERE_INLINE_CHILDREN)
            node->body.op.children[i] = children[i];
        else
            extra_children[node].push_back(children[i]);
    }
    return node;
}

where_node *tree::name(int16_t kind, int16_t number, const std::string &name) {
    where_node *node = add(kind, number);
    // Longer names are cut to the capacity. A name that fills it has no terminator, so readers
    // must go by name_length.
    const size_t length = std::min(name.size(), size_t{WHERE_NAME_CAPACITY});
    // The kind picks the member of body that is filled; a column keeps its name in a different
    // place from the other named leaves.
    if (kind == WHERE_LEAF_COLUMN) {
        std::memcpy(node->body.column.name, name.data(), length);
        node->body.column.name_length = static_cast<int16_t>(length);
    } else {
        std::memcpy(node->body.named.name, name.data(), length);
        node->body.named.name_length = static_cast<int16_t>(length);
    }
    return node;
}

where_node *tree::value(int16_t number, double value, int32_t date_kind) {
    where_node *node = add(WHERE_LEAF_NUMBER, number);
    node->body.number.value = value;
    node->body.number.date_kind = date_kind;
    return node;
}

where_node *tree::text(int16_t number, const std::string &text) {
    where_node *node = add(WHERE_LEAF_TEXT, number);
    // The node points into this copy, not the caller's string. Each copy is allocated on its own
    // because a short string may hold its characters inside the object, which would move if texts_
    // held strings by value and grew.
    auto *kept = new std::string(text);
    texts_.push_back(kept);
    node->body.text.text = kept->data();
    node->body.text.text_length = static_cast<int32_t>(kept->size());
    return node;
}

where_node *tree::field(int16_t number, const std::string &name, int16_t width, int16_t decimals) {
    where_node *node = add(WHERE_LEAF_FIELD, number);
    const size_t length = std::min(name.size(), size_t{WHERE_NAME_CAPACITY});
    std::memcpy(node->body.field.name, name.data(), length);
    node->body.field.name_length = static_cast<int16_t>(length);
    node->body.field.width = width;
    node->body.field.decimals = decimals;
    return node;
}

where_node *tree::leaf(int16_t kind, int16_t number) { return add(kind, number); }

}  // namespace refhost

using refhost::diag;
using refhost::the_host;

extern "C" {

int32_t ref_host_pool_create(void **pool_handle, int32_t, int32_t, int32_t, void *message_context) {
    the_host().note("host_pool_create");
    // The context is recorded even when the pool is refused. A refusal leaves the caller's handle
    // untouched and live_pools unchanged.
    diag().pool_create_args.push_back(message_context);
    if (diag().pool_create_status < 0) return diag().pool_create_status;
    *pool_handle = new refhost::pool();
    diag().live_pools++;
    return 0;
}

int32_t ref_host_pool_destroy(void *pool_handle) {
    the_host().note("host_pool_destroy");
    delete static_cast<refhost::pool *>(pool_handle);
    diag().live_pools--;
    return 0;
}

// A ready clause supplies its lines, count and status as they are; otherwise the conditions are
// wrapped here. All parts of one condition share its number, so two conditions of which the first
// wraps once give 1, 1, 2, which is how the listing tells a continuation from a new condition.
int32_t ref_host_where_format(void *pool_handle, void *clause_value, int32_t width, int32_t height,
                              int32_t *count, where_line **first_line) {
    the_host().note("host_where_format");
    diag().where_format_args.push_back(width);
    diag().where_format_args.push_back(height);
    auto *pool = static_cast<refhost::pool *>(pool_handle);
    const auto *clause = static_cast<const refhost::clause_text *>(clause_value);

    std::vector<refhost::clause_text::line> lines;
    if (clause->ready) {
        // A negative status returns before the count or the first line is written; zero or a
        // positive one is returned after the chain is built.
        if (clause->status < 0) return clause->status;
        lines = clause->lines;
    } else {
        for (size_t i = 0; i < clause->conditions.size(); i++)
            for (const std::string &part :
                 refhost::wrap(clause->conditions[i], static_cast<size_t>(width - refhost::prefix_room)))
                lines.push_back({static_cast<int32_t>(i + 1), part});
    }
    // link is the address of the pointer to fill next, so the first line needs no special case.
    // With no lines, *first_line stays as the caller set it.
    where_line **link = first_line;
    for (const auto &line : lines) {
        *link = refhost::new_line(pool, line.number, line.text);
        link = &(*link)->next;
    }
    // For wrapped conditions the count is the number of lines, not of conditions.
    if (!clause->ready || clause->set_count)
        *count = clause->ready ? clause->count : static_cast<int32_t>(lines.size());
    return clause->ready ? clause->status : 0;
}

int32_t ref_host_print_mode(void *target, int32_t mode) {
    the_host().note("host_print_mode");
    refhost::target_of(target)->modes.push_back(mode);
    // A mode change counts as a print call although it adds no text.
    refhost::target_of(target)->print_calls++;
    return 0;
}

int32_t ref_host_print(void *target, const char *format, ...) {
    the_host().note("host_print");
    va_list ap;
    va_start(ap, format);
    refhost::print_target *t = refhost::append_formatted(target, format, ap);
    va_end(ap);
    // Set even when the formatted text is empty, so ref_host_print_end still turns it into a line.
    t->line_open = true;
    return 0;
}

int32_t ref_host_print_line(void *target, const char *format, ...) {
    the_host().note("host_print_line");
    va_list ap;
    va_start(ap, format);
    refhost::print_target *t = refhost::append_formatted(target, format, ap);
    va_end(ap);
    // Ends whatever earlier prints began: printing "a" and then the line "b" gives the single line
    // "ab".
    refhost::end_line(t);
    return 0;
}

int32_t ref_host_print_end(void *target) {
    the_host().note("host_print_end");
    refhost::print_target *t = refhost::target_of(target);
    t->print_calls++;
    if (t->line_open) refhost::end_line(t);
    return 0;
}

where_node *ref_host_node_child(const where_node *node, int32_t index) {
    the_host().note("host_node_child");
    const refhost::print_target *t = diag().child_target;
    // Recorded before the lookup, so requests answered with null are kept as well. The number of
    // lines finished so far shows when, relative to the output, the child was asked for.
    diag().child_requests.push_back({node, index, t ? t->lines.size() : 0});
    auto it = refhost::extra_children.find(node);
    // An index below the inline count wraps to a huge value here; the test on index itself rejects
    // it, since inline children are not served by this call.
    const size_t extra = static_cast<size_t>(index - WHERE_INLINE_CHILDREN);
    if (it == refhost::extra_children.end() || index < WHERE_INLINE_CHILDREN ||
        extra >= it->second.size())
        return nullptr;
    return it->second[extra];
}

const char *ref_host_node_type_name(print_context *, int32_t kind, char *) {
    the_host().note("host_node_type_name");
    auto it = diag().kind_names.find(kind);
    // A kind without a name gives null. The returned characters belong to the table and last until
    // its entry changes or reset_diag replaces it.
    return it == diag().kind_names.end() ? nullptr : it->second.c_str();
}

print_context *ref_host_print_context(void *handle, intptr_t zero, intptr_t a, intptr_t b) {
    the_host().note("host_print_context");
    diag().last_context_args[0] = reinterpret_cast<intptr_t>(handle);
    diag().last_context_args[1] = zero;
    diag().last_context_args[2] = a;
    diag().last_context_args[3] = b;
    // The handle must already have its entry in contexts_by_handle; the arguments are recorded
    // before the lookup.
    return diag().contexts_by_handle.at(handle);
}

print_destination *ref_host_print_destination(intptr_t zero, int32_t destination, intptr_t a,
                                              intptr_t b) {
    the_host().note("host_print_destination");
    diag().last_destination_args[0] = zero;
    diag().last_destination_args[1] = destination;
    diag().last_destination_args[2] = a;
    diag().last_destination_args[3] = b;
    return &diag().destination;
}

}  // extern "C"
