// The LIKE matcher.
//
// like_match (like.h) answers whether the subject matches the compiled list, blanks
// at the end of the subject being ignored once the pattern is used up. The
// nodes are matched left to right; each node after a "%" is a choice point,
// placed at the nearest position first and moved on by one when a later
// node or the end test fails.
//
// When a node after a "%" finds no placement at all, the match fails at
// once instead of moving an earlier "%" node: moving an earlier one only
// makes this node start further right, where it has already failed. So
// only the latest choice point is ever moved and the worst case is
// O(pattern x subject), not exponential. Two more shortcuts follow from
// the same reasoning: a leading literal run that fails decides at once, and
// a last literal after "%" is placed only where the end test can pass. The
// answers are those of the full backtracking search; only the time (and
// the scratch match_position values) differ.

#include "like/like.h"
#include "like/unit_scan.h"

namespace {

constexpr int32_t short_literal = like_short_literal;
constexpr uint16_t blank = ' ';

[[gnu::always_inline]] inline bool short_units_equal(const uint16_t *a, const uint16_t *b, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (a[i] != b[i]) return false;
    return true;
}

bool units_equal(const uint16_t *a, const uint16_t *b, int32_t count) {
    if (count > short_literal) return __builtin_memcmp(a, b, static_cast<size_t>(count) * sizeof *a) == 0;
    return short_units_equal(a, b, count);
}

// Smallest start at or after from where the literal stands, or -1.
// Inline: it is the general body's inner step.
[[gnu::always_inline]] inline int32_t find_literal(const uint16_t *s, int32_t from, int32_t length, const uint16_t *literal,
                     int32_t count) {
    const int32_t past_last_start = length - count + 1;
    for (int32_t start = from; start < past_last_start; start++) {
        start = like_scan::find_unit(s, start, past_last_start, literal[0]);
        if (start == past_last_start) break;
        if (units_equal(s + start + 1, literal + 1, count - 1)) return start;
    }
    return -1;
}

bool literal_at(const like_segment *node, const uint16_t *s, int32_t length, int32_t p) {
    return node->count <= length - p && units_equal(s + p, node->literal, node->count);
}

// Start of the subject's trailing blanks (length when there are none).
int32_t trailing_blanks_start(const uint16_t *s, int32_t length) {
    while (length > 0 && s[length - 1] == blank) length--;
    return length;
}

enum class step { matched, failed, no_placement, rest_matches };

// The last node, a literal after "%" that does not end with a blank: the
// end test leaves it one placement, ending just where the trailing blanks
// begin (ending earlier leaves a unit that is not a blank, later puts a
// blank under its last unit). When that one fails, moving an earlier "%"
// only raises pos, so the match has failed.
step place_last_literal(like_segment *node, const uint16_t *s, int32_t length, int32_t *pos) {
    const int32_t start = trailing_blanks_start(s, length) - node->count;
    if (start < *pos || !units_equal(s + start, node->literal, node->count))
        return step::no_placement;
    node->match_position = start;
    *pos = start + node->count;
    return step::rest_matches;
}

// The latest choice point at or before node, or null.
like_segment *choice_point_before(like_segment *node) {
    while (node && (node->kind == LIKE_LITERAL_RUN || node->kind == LIKE_WILDCARD_RUN))
        node = node->previous;
    return node;
}

// Places node at *pos (a choice point at or after it) and advances *pos.
step place(like_segment *node, const uint16_t *s, int32_t length, int32_t *pos) {
    const int32_t p = *pos;
    switch (node->kind) {
    case LIKE_LITERAL_RUN:
        if (!literal_at(node, s, length, p)) return step::failed;
        break;
    case LIKE_WILDCARD_RUN:
        if (node->count > length - p) return step::failed;
        break;
    case LIKE_WILDCARD_AFTER_PERCENT:
        if (node->count > length - p) return step::no_placement;
        break;
    case LIKE_LITERAL_AFTER_PERCENT: {
        if (!node->next && node->literal[node->count - 1] != blank)
            return place_last_literal(node, s, length, pos);
        const int32_t start = find_literal(s, p, length, node->literal, node->count);
        if (start < 0) return step::no_placement;
        node->match_position = start;
        *pos = start + node->count;
        return step::matched;
    }
    default:                            // LIKE_TRAILING_PERCENT
        return step::rest_matches;
    }
    node->match_position = p;
    *pos = p + node->count;
    return step::matched;
}

}  // namespace

namespace {

// What follows a leading literal run that stands at 0.
[[gnu::always_inline]] inline int32_t match_after_leading(like_segment *first, const uint16_t *subject,
                                                         int32_t length) {
    first->match_position = 0;
    const int32_t pos = first->count;
    like_segment *next = first->next;
    if (!next) return like_all_blanks(subject + pos, length - pos);
    if (next->kind == LIKE_TRAILING_PERCENT) return 1;     // 'abc%': the rest matches anything
    return like_match_from(next, subject, length, pos);
}

[[gnu::noinline]] int32_t match_long_leading_literal(like_segment *first, const uint16_t *subject,
                                                     int32_t length) {
    if (!literal_at(first, subject, length, 0)) return 0;
    return match_after_leading(first, subject, length);
}

}  // namespace

namespace {

// A list without a choice point: every node has one place, so the first
// that does not fit decides, and the end test is the last step. Its
// literals are short (like_lead), so it calls nothing and needs no frame.
[[gnu::noinline]] int32_t match_fixed(like_segment *node, const uint16_t *subject, int32_t length) {
    int32_t pos = 0;
    for (;;) {
        if (node->kind == LIKE_TRAILING_PERCENT) return 1;
        const int32_t count = node->count;
        if (count > length - pos) return 0;
        // A run's first unit apart: most subjects that fail, fail there.
        if (node->kind == LIKE_LITERAL_RUN &&
            (subject[pos] != node->literal[0] ||
             !short_units_equal(subject + pos + 1, node->literal + 1, count - 1)))
            return 0;
        node->match_position = pos;
        pos += count;
        node = node->next;
        if (!node) break;
    }
    for (; pos < length; pos++)
        if (subject[pos] != blank) return 0;
    return 1;
}

}  // namespace

// One placement: when it fails there is no choice point to move. A run of
// more than short_literal units is compared apart, so that a short one
// makes no call that needs a frame; like_match has compared unit 0.
int32_t like_match_leading_literal(like_segment *first, const uint16_t *subject, int32_t length) {
    if (first->lead == LIKE_LEAD_FIXED) return match_fixed(first, subject, length);
    const int32_t count = first->count;
    if (count > short_literal) return match_long_leading_literal(first, subject, length);
    if (count > length || !short_units_equal(subject + 1, first->literal + 1, count - 1)) return 0;
    return match_after_leading(first, subject, length);
}

namespace {

// '%abc': the last literal, placed against the trailing blanks. A literal
// longer than short_literal is compared by the general step, so that the
// short one makes no call that needs a frame.
[[gnu::noinline]] int32_t match_long_suffix(like_segment *first, const uint16_t *subject, int32_t length) {
    int32_t pos = 0;
    return place_last_literal(first, subject, length, &pos) == step::rest_matches;
}

[[gnu::noinline]] int32_t match_suffix(like_segment *first, const uint16_t *subject, int32_t length) {
    const int32_t count = first->count;
    if (count > short_literal) return match_long_suffix(first, subject, length);
    const int32_t start = trailing_blanks_start(subject, length) - count;
    if (start < 0 || !short_units_equal(subject + start, first->literal, count)) return 0;
    first->match_position = start;
    return 1;
}

// '%abc%': the first placement decides.
[[gnu::noinline]] int32_t match_contains_long(like_segment *first, const uint16_t *subject, int32_t length) {
    const int32_t start = find_literal(subject, 0, length, first->literal, first->count);
    if (start < 0) return 0;
    first->match_position = start;
    return 1;
}

// The same for fewer starts, unit by unit, without the vector loop's set-up.
[[gnu::noinline]] int32_t match_contains(like_segment *first, const uint16_t *subject, int32_t length) {
    const uint16_t *literal = first->literal;
    const int32_t count = first->count;
    const int32_t past_last_start = length - count + 1;
    if (past_last_start >= like_scan::units_per_vector || count > short_literal)
        return match_contains_long(first, subject, length);
    for (int32_t start = 0; start < past_last_start; start++)
        if (subject[start] == literal[0] && short_units_equal(subject + start + 1, literal + 1, count - 1)) {
            first->match_position = start;
            return 1;
        }
    return 0;
}

}  // namespace

// The common shapes led by anything but a literal run: '%abc' and '%abc%'
// have one literal to place, '_a%' no choice point; they are answered, as
// the general body would answer them, without its frame and its loop.
int32_t like_match_after_percent(like_segment *first, const uint16_t *subject, int32_t length) {
    // Tested in this order, the commonest first (a switch lets the
    // compiler choose the order).
    const uint8_t lead = first->lead;
    if (lead == LIKE_LEAD_SUFFIX) return match_suffix(first, subject, length);
    if (lead == LIKE_LEAD_CONTAINS) return match_contains(first, subject, length);
    if (lead == LIKE_LEAD_FIXED_AFTER_WILDCARD) {
        // The literal's first unit has one place, right after the "_" run.
        if (first->count >= length || subject[first->count] != first->first_unit) return 0;
        return match_fixed(first, subject, length);
    }
    if (lead == LIKE_LEAD_FIXED) return match_fixed(first, subject, length);
    return like_match_from(first, subject, length, 0);
}

int32_t like_match_from(like_segment *node, const uint16_t *subject, int32_t length, int32_t pos) {
    for (;;) {
        like_segment *retry = nullptr;  // each case that goes on sets it
        switch (place(node, subject, length, &pos)) {
        case step::rest_matches:
            return 1;
        case step::no_placement:
            return 0;
        case step::failed:
            retry = choice_point_before(node->previous);
            break;
        case step::matched:
            if (node->next) {
                node = node->next;
                continue;
            }
            if (like_all_blanks(subject + pos, length - pos)) return 1;
            retry = choice_point_before(node);
            break;
        }
        if (!retry) return 0;
        node = retry;
        pos = retry->match_position + 1;
    }
}
