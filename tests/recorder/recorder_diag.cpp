// Listing and printing services of the recording host: pools for the
// listing, the runtime's WHERE formatter and print formats, the printer
// and access to trees, each call noted.

#include "recorder/recorder.h"
#include "recorder/recorder_services.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <algorithm>

namespace recorder {
namespace {

// The live trees, so host_node_child can find the one a node is in.
std::vector<const rzh_tree *> live_trees;

// Asks the live trees in the order they were made and returns the first child found; null when
// none of them has a child for this node and index.
where_node *child_in_live_trees(const where_node *node, int32_t index) {
    for (const rzh_tree *t : live_trees)
        if (where_node *child = rzh::tree_child(t, node, index)) return child;
    return nullptr;
}

print_target *target_of(void *target) { return static_cast<print_target *>(target); }

// The shared half of host_print and host_print_line: counts the call and adds the formatted text
// to the unfinished line. It leaves line_open alone, so the caller decides whether the line stays
// open, and the caller also ends the va_list.
print_target *append_formatted(void *target, const char *fmt, va_list ap) {
    print_target *t = target_of(target);
    t->print_calls++;
    rzh::append_print_format(&t->open_line, fmt, ap);
    return t;
}

// Stores the text gathered so far as one line, even when it is empty, then clears both the text
// and the flag so that the next print starts a new line.
void end_line(print_target *t) {
    t->lines.push_back(t->open_line);
    t->open_line.clear();
    t->line_open = false;
}

}  // namespace

// Built on first use, with the kind names filled in before a caller can see the state. reset_diag
// assigns over this same object, so a reference taken earlier stays valid.
diag_state &diag() {
    static diag_state state = [] {
        diag_state initial;
        initial.kind_names = default_kind_names();
        return initial;
    }();
    return state;
}

// Built once from the runtime's table; if a kind were listed twice, the later name would win.
// diag_state holds a copy, so a test can change its names without touching these defaults.
const std::unordered_map<int32_t, std::string> &default_kind_names() {
    static const std::unordered_map<int32_t, std::string> names = [] {
        std::unordered_map<int32_t, std::string> table;
        for (const rzh::kind_name &k : rzh::kind_names()) table[k.kind] = k.name;
        return table;
    }();
    return names;
}

// A fresh diag_state has no kind names, so they are put back or host_node_type_name would find
// none. Reset only when no created pool is still out: live_pools returns to 0, and a later destroy
// would take it to -1.
void reset_diag() {
    diag_state &d = diag();
    d = diag_state{};
    d.kind_names = default_kind_names();
}

tree::tree() {
    // A constructor has no result to return, so a failed create ends the program instead of
    // putting a null tree on the list.
    if (rzh_tree_create(&nodes_) != RZH_OK) std::abort();
    live_trees.push_back(nodes_);
}

tree::~tree() {
    // The tree leaves the list before it is destroyed, so a child lookup cannot reach freed nodes.
    // The find succeeds because the constructor added this pointer and copying is deleted.
    live_trees.erase(std::find(live_trees.begin(), live_trees.end(), nodes_));
    rzh_tree_destroy(nodes_);
}

where_node *tree::op(int16_t kind, int16_t number, const std::vector<where_node *> &children) {
    return rzh_tree_operator(nodes_, kind, number, children.data(),
                             static_cast<int32_t>(children.size()));
}

where_node *tree::name(int16_t kind, int16_t number, const std::string &name) {
    return rzh_tree_name(nodes_, kind, number, name.data(), name.size());
}

where_node *tree::value(int16_t number, double value, int32_t date_kind) {
    return rzh_tree_number(nodes_, number, value, date_kind);
}

where_node *tree::text(int16_t number, const std::string &text) {
    return rzh_tree_text(nodes_, number, text.data(), text.size());
}

where_node *tree::field(int16_t number, const std::string &name, int16_t width, int16_t decimals) {
    return rzh_tree_field(nodes_, number, name.data(), name.size(), width, decimals);
}

where_node *tree::leaf(int16_t kind, int16_t number) { return rzh_tree_leaf(nodes_, kind, number); }

}  // namespace recorder

using recorder::diag;
using recorder::the_host;

extern "C" {

// The three integers are ignored. The message context is noted before the failure check, so a
// refused create is still on record; on refusal *pool_handle stays as it was and live_pools does
// not rise.
int32_t recorder_host_pool_create(void **pool_handle, int32_t, int32_t, int32_t, void *message_context) {
    the_host().note("host_pool_create");
    diag().pool_create_args.push_back(message_context);
    if (diag().pool_create_status < 0) return diag().pool_create_status;
    auto *pool = new recorder::pool();
    // The new pool's count starts at 0, so a value of 3 makes its third allocation return null,
    // and 0 refuses nothing.
    pool->refuse_allocation(diag().created_pool_refuses);
    *pool_handle = pool;
    diag().live_pools++;
    return 0;
}

// The pool's destructor frees the blocks still live in it as well. The handle must be one that
// host_pool_create gave out.
int32_t recorder_host_pool_destroy(void *pool_handle) {
    the_host().note("host_pool_destroy");
    delete static_cast<recorder::pool *>(pool_handle);
    diag().live_pools--;
    return 0;
}

// Gathers the numbered lines from one of two sources, then links them in blocks of the given pool.
// The width matters only when the conditions are formatted here; the height is noted and not used.
int32_t recorder_host_where_format(void *pool_handle, void *clause_value, int32_t width, int32_t height,
                              int32_t *count, where_line **first_line) {
    the_host().note("host_where_format");
    diag().where_format_args.push_back(width);
    diag().where_format_args.push_back(height);
    auto *pool = static_cast<recorder::pool *>(pool_handle);
    const auto *clause = static_cast<const recorder::clause_text *>(clause_value);

    std::vector<rzh::numbered_line> lines;
    if (clause->ready) {
        // A ready clause with a negative status returns before any block is taken, leaving the
        // caller's count and first line untouched.
        if (clause->status < 0) return clause->status;
        for (const auto &line : clause->lines) lines.push_back({line.number, line.text});
    } else {
        std::vector<const char *> conditions;
        // These pointers lead into the clause's own strings, which must stay unchanged until
        // format_conditions returns.
        for (const std::string &c : clause->conditions) conditions.push_back(c.c_str());
        lines = rzh::format_conditions(conditions.data(), conditions.size(), width);
    }
    const int32_t status = rzh::link_lines(pool->object(), lines, first_line);
    if (status != 0) return status;
    // A ready clause may give a count that differs from its number of lines, or with set_count
    // false leave *count alone. A formatted clause of three lines gives 3.
    if (!clause->ready || clause->set_count)
        *count = clause->ready ? clause->count : static_cast<int32_t>(lines.size());
    // A ready status of zero or above is returned only now, so a positive one arrives together
    // with linked lines.
    return clause->ready ? clause->status : 0;
}

int32_t recorder_host_print_mode(void *target, int32_t mode) {
    the_host().note("host_print_mode");
    recorder::target_of(target)->modes.push_back(mode);
    recorder::target_of(target)->print_calls++;
    return 0;
}

int32_t recorder_host_print(void *target, const char *format, ...) {
    the_host().note("host_print");
    va_list ap;
    va_start(ap, format);
    recorder::print_target *t = recorder::append_formatted(target, format, ap);
    va_end(ap);
    // Set even when the text was empty, so a following host_print_end still stores a line.
    t->line_open = true;
    return 0;
}

int32_t recorder_host_print_line(void *target, const char *format, ...) {
    the_host().note("host_print_line");
    va_list ap;
    va_start(ap, format);
    recorder::print_target *t = recorder::append_formatted(target, format, ap);
    va_end(ap);
    recorder::end_line(t);
    return 0;
}

// Ends a line only if host_print left one open; straight after host_print_line it adds no empty
// line. The call is counted either way.
int32_t recorder_host_print_end(void *target) {
    the_host().note("host_print_end");
    recorder::print_target *t = recorder::target_of(target);
    t->print_calls++;
    if (t->line_open) recorder::end_line(t);
    return 0;
}

where_node *recorder_host_node_child(const where_node *node, int32_t index) {
    the_host().note("host_node_child");
    const recorder::print_target *t = diag().child_target;
    // The line count places the request within the printing: asked after two finished lines, it
    // records 2. Without a child_target it records 0.
    diag().child_requests.push_back({node, index, t ? t->lines.size() : 0});
    return recorder::child_in_live_trees(node, index);
}

// An unknown kind gives null. The text belongs to kind_names, so it lasts until that entry changes
// or reset_diag runs.
const char *recorder_host_node_type_name(print_context *, int32_t kind, char *) {
    the_host().note("host_node_type_name");
    auto it = diag().kind_names.find(kind);
    return it == diag().kind_names.end() ? nullptr : it->second.c_str();
}

print_context *recorder_host_print_context(void *handle, intptr_t zero, intptr_t a, intptr_t b) {
    the_host().note("host_print_context");
    diag().last_context_args[0] = reinterpret_cast<intptr_t>(handle);
    diag().last_context_args[1] = zero;
    diag().last_context_args[2] = a;
    diag().last_context_args[3] = b;
    // at() throws for a handle that was not entered, so a test must fill contexts_by_handle before
    // the module asks for a context.
    return diag().contexts_by_handle.at(handle);
}

print_destination *recorder_host_print_destination(intptr_t zero, int32_t destination, intptr_t a,
                                              intptr_t b) {
    the_host().note("host_print_destination");
    diag().last_destination_args[0] = zero;
    diag().last_destination_args[1] = destination;
    diag().last_destination_args[2] = a;
    diag().last_destination_args[3] = b;
    return &diag().destination;
}

}  // extern "C"
