#include "cli/evaluator.h"

#include "cli/number.h"
#include "cli/regex.h"
#include "cli/unicode.h"
#include "cli/utf8.h"

namespace cli {

namespace {

// A value for comparing: its text, and its number when it is one. Only
// comparisons pay for parsing a field as a number.
// The plain path's helpers are inlined into evaluate<false> by force: left
// to itself the compiler calls them, which costs the plain filter more
// than the functions' whole path costs a row.
[[gnu::always_inline]] inline operand value_of(const expr &e, const csv_field *row) {
    if (e.k == column) {
        const std::string_view field = row[e.column_index].text;
        double v = 0;
        bool exact = true;
        const bool numeric = !field.empty() && parse_decimal(field, &v, &exact);
        return {field, v, numeric, field.empty(), exact};
    }
    return {e.value, e.numeric, e.k == number, false, e.exact};
}

enum class order { less, equal, greater };

// Numbers compare as numbers, exactly (as doubles where those order them
// right, else digit by digit); any other pair compares as texts, byte by byte.
[[gnu::always_inline]] inline order compare(const operand &a, const operand &b) {
    if (a.is_number && b.is_number) {
        if (!a.exact || !b.exact) {
            const int c = compare_decimals(a.text, b.text);
            return c < 0 ? order::less : c > 0 ? order::greater : order::equal;
        }
        if (a.numeric < b.numeric) return order::less;
        if (a.numeric > b.numeric) return order::greater;
        return order::equal;
    }
    const int c = a.text.compare(b.text);
    return c < 0 ? order::less : c > 0 ? order::greater : order::equal;
}

truth of(bool b) { return b ? truth::yes : truth::no; }
truth negated(truth t) { return t == truth::unknown ? t : of(t == truth::no); }

[[gnu::always_inline]] inline truth comparison_holds(kind k, order o) {
    switch (k) {
    case op_eq: return of(o == order::equal);
    case op_ne: return of(o != order::equal);
    case op_lt: return of(o == order::less);
    case op_gt: return of(o == order::greater);
    case op_le: return of(o != order::greater);
    default: return of(o != order::less);   // op_ge
    }
}

[[gnu::always_inline]] inline truth comparison_holds(kind k, const operand &a, const operand &b) {
    if (a.is_null || b.is_null) return truth::unknown;
    return comparison_holds(k, compare(a, b));
}

// SQL's AND over two answers: false wins, then unknown.
truth both(truth a, truth b) {
    if (a == truth::no || b == truth::no) return truth::no;
    return a == truth::unknown || b == truth::unknown ? truth::unknown : truth::yes;
}

// SQL's OR: true wins, then unknown.
truth either(truth a, truth b) {
    if (a == truth::yes || b == truth::yes) return truth::yes;
    return a == truth::unknown || b == truth::unknown ? truth::unknown : truth::no;
}

int32_t length_of(std::string_view s) { return static_cast<int32_t>(s.size()); }

}  // namespace

// The text of a value, false when it is NULL: a field (NULL when empty), a
// constant as written ('' is a text), or a computed value (NULL of NULL).
bool evaluator::text_value(const expr &e, const csv_field *row, std::string_view *out) {
    if (e.k == column) {
        *out = row[e.column_index].text;
        return !out->empty();
    }
    if (!is_computed(e.k)) {
        *out = e.value;
        return true;
    }
    const operand v = computed_value(e, row);
    *out = v.text;
    return !v.is_null;
}

// A value for comparing; a text function's result is a text, as a constant is.
operand evaluator::value(const expr &e, const csv_field *row) {
    return is_computed(e.k) ? computed_value(e, row) : value_of(e, row);
}

evaluator::evaluator(const rzh_module *module, const expression &e)
    : module_(module), e_(e), slots_(static_cast<size_t>(e.like_slots), nullptr),
      texts_(static_cast<size_t>(e.text_slots)) {}

evaluator::~evaluator() {
    for (void *&slot : slots_) {
        if (!slot) continue;
        int matched = 0;
        rzh_like(module_, pool_.pool, "", 0, "", 0, nullptr, 0, RZH_LIKE_MODE_RELEASE, &slot, &matched);
    }
}

rzh_result evaluator::like_call(const expr &e, std::string_view subject, std::string_view pattern, int *matched) {
    const std::string *escape = e.children.size() < 3 ? nullptr : is_ilike(e.k) ? &e.folded_escape : &e.children[2]->value;
    return rzh_like(module_, pool_.pool, subject.data(), length_of(subject), pattern.data(), length_of(pattern),
                    escape ? escape->data() : nullptr, escape ? length_of(*escape) : 0,
                    e.constant_pattern ? RZH_LIKE_MODE_CACHED : RZH_LIKE_MODE_TRANSIENT,
                    e.constant_pattern ? &slots_[static_cast<size_t>(e.like_slot)] : nullptr, matched);
}

status evaluator::prepare() {
    if (!pool_.pool) return status::failed("out of memory");
    return prepare(*e_.root);
}

status evaluator::prepare(const expr &e) {
    for (const auto &child : e.children)
        if (status s = prepare(*child); !s.ok()) return s;
    // A constant pattern is compiled here; with a pattern from the row, an
    // empty one tries the ESCAPE (always a constant), so that a bad one is
    // found before any output too.
    if (is_like(e.k)) {
        int matched = 0;
        const std::string_view pattern =
            !e.constant_pattern ? std::string_view() : is_ilike(e.k) ? e.folded_pattern : e.children[1]->value;
        if (like_call(e, {}, pattern, &matched) != RZH_OK) {
            const std::string &source = e_.source;
            return status::bad_input("in \"" + source.substr(e.begin, e.end - e.begin) + "\" at column " +
                                     std::to_string(characters_before(source, e.begin) + 1) + ": " +
                                     rzh_thread_message());
        }
    }
    return {};
}

// Operands read as the plain path does (a field, a constant), or, for a
// node the binder marked computed, through the functions; one body for
// both, so the plain path carries no function's cost.
template <bool computed>
[[gnu::always_inline]] inline operand evaluator::operand_of(const expr &e, const csv_field *row) {
    if constexpr (computed) return value(e, row);
    else return value_of(e, row);
}

template <bool computed>
[[gnu::always_inline]] inline bool evaluator::text_of(const expr &e, const csv_field *row, std::string_view *out) {
    if constexpr (computed) return text_value(e, row, out);
    *out = e.k == column ? row[e.column_index].text : std::string_view(e.value);
    return e.k != column || !out->empty();      // only a field can be NULL: an empty one
}

template <bool computed>
[[gnu::always_inline]] inline truth evaluator::in_list(const expr &e, const csv_field *row) {
    const operand subject = operand_of<computed>(*e.children[0], row);
    if (subject.is_null) return truth::unknown;
    bool saw_null = false;
    for (size_t i = 1; i < e.children.size(); i++) {
        const operand item = operand_of<computed>(*e.children[i], row);
        saw_null |= item.is_null;
        if (!item.is_null && compare(subject, item) == order::equal) return truth::yes;
    }
    return saw_null ? truth::unknown : truth::no;
}

template <bool computed>
[[gnu::always_inline]] inline truth evaluator::between(const expr &e, const csv_field *row) {
    const operand subject = operand_of<computed>(*e.children[0], row);
    return both(comparison_holds(op_ge, subject, operand_of<computed>(*e.children[1], row)),
                comparison_holds(op_le, subject, operand_of<computed>(*e.children[2], row)));
}

// LIKE, or ILIKE on both sides case-folded (a constant pattern folded once,
// when the expression was bound).
template <bool computed>
[[gnu::always_inline]] inline truth evaluator::like(const expr &e, const csv_field *row) {
    std::string_view subject, pattern;
    const bool known = text_of<computed>(*e.children[0], row, &subject);
    if (!text_of<computed>(*e.children[1], row, &pattern) || !known) return truth::unknown;
    if constexpr (computed) {
        if (is_ilike(e.k)) {
            std::string &folded = texts_[static_cast<size_t>(e.text_slot)];
            unicode::map(unicode::mapping::fold, subject, &folded);
            subject = folded;
            if (e.constant_pattern) {
                pattern = e.folded_pattern;
            } else {
                std::string &folded_pattern = texts_[static_cast<size_t>(e.text_slot) + 1];
                unicode::map(unicode::mapping::fold, pattern, &folded_pattern);
                pattern = folded_pattern;
            }
        }
    }
    int matched = 0;
    const rzh_result result = like_call(e, subject, pattern, &matched);
    if (result != RZH_OK && !e.constant_pattern && problem_.ok()) problem_ = status::bad_input(rzh_thread_message());
    return of((matched == 1) == (e.k == op_like || e.k == op_ilike));
}

// An expression without functions or ILIKE takes the plain path all the way down.
truth evaluator::holds(const csv_field *row) {
    return e_.computed ? holds(*e_.root, row) : evaluate<false, false>(*e_.root, row);
}

truth evaluator::holds(const expr &e, const csv_field *row) {
    return e.computed ? evaluate<true, true>(e, row) : evaluate<false, true>(e, row);
}

template <bool computed, bool mixed>
truth evaluator::evaluate(const expr &e, const csv_field *row) {
    const auto child = [this, row](const expr &c) {
        if constexpr (mixed) return holds(c, row);
        else return evaluate<false, false>(c, row);
    };
    switch (e.k) {
    case op_and: {
        truth answer = truth::yes;
        for (const auto &c : e.children)
            if ((answer = both(answer, child(*c))) == truth::no) break;
        return answer;
    }
    case op_or: {
        truth answer = truth::no;
        for (const auto &c : e.children)
            if ((answer = either(answer, child(*c))) == truth::yes) break;
        return answer;
    }
    case op_not: return negated(child(*e.children[0]));
    case op_like:
    case op_not_like:
    case op_ilike:
    case op_not_ilike: return like<computed>(e, row);
    case op_sounds_like: {
        std::string_view a, b;
        const bool known = text_of<computed>(*e.children[0], row, &a);
        if (!text_of<computed>(*e.children[1], row, &b) || !known) return truth::unknown;
        int alike = 0;
        rzh_sounds_like(module_, a.data(), length_of(a), b.data(), length_of(b), &alike);
        return of(alike == 1);
    }
    case op_regex:
    case op_not_regex: {
        std::string_view subject;
        if (!text_of<computed>(*e.children[0], row, &subject)) return truth::unknown;
        return of(regex::search(*e.regex, subject) == (e.k == op_regex));
    }
    case op_in: return in_list<computed>(e, row);
    case op_not_in: return negated(in_list<computed>(e, row));
    case op_between: return between<computed>(e, row);
    case op_not_between: return negated(between<computed>(e, row));
    case op_is_null: return of(operand_of<computed>(*e.children[0], row).is_null);
    case op_is_not_null: return of(!operand_of<computed>(*e.children[0], row).is_null);
    case op_eq:
    case op_ne:
    case op_lt:
    case op_gt:
    case op_le:
    case op_ge:
        if constexpr (computed) {
            // Arithmetic on whole numbers in 64 bits, without the operands' texts.
            long long a = 0, b = 0;
            if (e.integer_form && integer_of(*e.children[0], row, &a) && integer_of(*e.children[1], row, &b))
                return comparison_holds(e.k, a < b ? order::less : a > b ? order::greater : order::equal);
        }
        return comparison_holds(e.k, operand_of<computed>(*e.children[0], row), operand_of<computed>(*e.children[1], row));
    default: {
        // A bare value holds when it is not empty and not zero.
        const operand v = operand_of<computed>(e, row);
        if (v.is_null) return truth::unknown;
        if (!v.is_number) return of(!v.text.empty());
        return of(v.exact ? v.numeric != 0 : compare_decimals(v.text, "0") != 0);
    }
    }
}

}  // namespace cli
