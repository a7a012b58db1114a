// The LIKE pattern compiler: a pattern of 16-bit units becomes a doubly
// linked list of segments, one per run of ordinary characters or of "_",
// each run marked by whether a "%" stands directly before it. A "%" is a
// node of its own only at the end of the pattern.

#include "like/like.h"

#include "shell/host_services.h"

namespace {

constexpr uint16_t percent = '%';
constexpr uint16_t underscore = '_';

struct compile_state {
    memory_pool *pool;
    like_segment_list list;
    bool after_percent;
    uint8_t escape_byte;                // 0 when compiled without an escape
};

// Adds one unit of a run: to the last node when the run goes on, else to a
// new node whose kind says whether a "%" came before it.
void add_to_run(compile_state *state, like_segment_kind plain, like_segment_kind after_percent,
                uint16_t *literal) {
    like_segment *last = state->list.last;
    if (!state->after_percent && last && (last->kind == plain || last->kind == after_percent)) {
        last->count++;
        return;
    }
    like_segment *node = like_append_segment(state->pool, &state->list);
    node->kind = static_cast<int16_t>(state->after_percent ? after_percent : plain);
    node->literal = literal;
    node->count = 1;
    if (node->kind != LIKE_WILDCARD_AFTER_PERCENT) node->escape_byte = state->escape_byte;
    state->after_percent = false;
}

constexpr uint16_t blank = ' ';

// The shape of a whole list (like_lead), decided once here so that a
// match need not walk the list to find it.
like_lead lead_of(const like_segment *first) {
    const like_segment *second = first->next;
    if (first->kind == LIKE_LITERAL_AFTER_PERCENT) {
        if (!second && first->literal[first->count - 1] != blank) return LIKE_LEAD_SUFFIX;
        if (second && second->kind == LIKE_TRAILING_PERCENT) return LIKE_LEAD_CONTAINS;
        return LIKE_LEAD_GENERAL;
    }
    if (first->kind == LIKE_LITERAL_RUN && first->count <= like_units_read_ahead && second &&
        second->kind == LIKE_TRAILING_PERCENT)
        return LIKE_LEAD_PREFIX;
    for (const like_segment *node = first; node; node = node->next)
        if (node->kind == LIKE_LITERAL_AFTER_PERCENT || node->kind == LIKE_WILDCARD_AFTER_PERCENT ||
            (node->kind == LIKE_LITERAL_RUN && node->count > like_short_literal))
            return LIKE_LEAD_GENERAL;
    // No choice point: short runs, and "%" only at the end.
    if (first->kind == LIKE_WILDCARD_RUN && second && second->kind == LIKE_LITERAL_RUN)
        return LIKE_LEAD_FIXED_AFTER_WILDCARD;
    return LIKE_LEAD_FIXED;
}

// What the matcher's first step reads from the first node: the list's
// shape, and the first literal unit that has a place of its own (the
// first node's, or for '_r%' the run's after the "_" run).
void mark_first_node(like_segment *first) {
    if (!first) return;
    first->lead = static_cast<uint8_t>(lead_of(first));
    if (first->kind == LIKE_LITERAL_RUN || first->kind == LIKE_LITERAL_AFTER_PERCENT)
        first->first_unit = first->literal[0];
    else if (first->lead == LIKE_LEAD_FIXED_AFTER_WILDCARD)
        first->first_unit = first->next->literal[0];
}

bool escapable(uint16_t unit, uint16_t escape_unit) {
    return unit == escape_unit || unit == percent || unit == underscore;
}

}  // namespace

like_segment *like_append_segment(memory_pool *pool, like_segment_list *list) {
    auto *node = static_cast<like_segment *>(
        like_allocate(pool, sizeof(like_segment), RZ_FATAL_NO_SEGMENT));
    if (!list->first) {
        list->first = node;
    } else {
        list->last->next = node;
        node->previous = list->last;
    }
    list->last = node;
    return node;
}

int32_t like_delete_unit(uint16_t *units, int32_t count, int32_t index) {
    __builtin_memmove(units + index, units + index + 1,
                      static_cast<size_t>(count - index - 1) * sizeof *units);
    units[count - 1] = 0;
    return count - 1;
}

void like_release_segments(memory_pool *pool, like_segment **first) {
    like_segment *node = *first;
    while (node) {
        like_segment *next = node->next;   // read before the block goes
        like_release(pool, node);
        node = next;
    }
    *first = nullptr;
}

int32_t like_compile(memory_pool *pool, uint16_t *units, int32_t length, bool has_escape,
                     uint16_t escape_unit, like_segment_list *list) {
    compile_state state = {pool, {nullptr, nullptr}, false,
                           static_cast<uint8_t>(has_escape ? escape_unit & 0xFF : 0)};
    int32_t count = length;
    for (int32_t i = 0; i < count; i++) {
        bool escaped = false;
        if (has_escape && units[i] == escape_unit) {
            if (i + 1 == count || !escapable(units[i + 1], escape_unit)) {
                like_release_segments(pool, &state.list.first);
                *list = {nullptr, nullptr};
                return RZ_STATUS_ESCAPE_SEQUENCE;
            }
            count = like_delete_unit(units, count, i);
            escaped = true;
        }
        if (!escaped && units[i] == percent)
            state.after_percent = true;
        else if (!escaped && units[i] == underscore)
            add_to_run(&state, LIKE_WILDCARD_RUN, LIKE_WILDCARD_AFTER_PERCENT, nullptr);
        else
            add_to_run(&state, LIKE_LITERAL_RUN, LIKE_LITERAL_AFTER_PERCENT, units + i);
    }
    if (state.after_percent) {
        like_segment *node = like_append_segment(pool, &state.list);
        node->kind = LIKE_TRAILING_PERCENT;
    }
    mark_first_node(state.list.first);
    *list = state.list;
    return 0;
}
