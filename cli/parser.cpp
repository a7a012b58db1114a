// The expression's parser: a descent over the lexer's tokens, AND, OR
// and || chains as one node each, + - and * / % by PostgreSQL's
// precedence, a nesting limit, and a message with a caret under the place
// for every mistake (a regular expression's own too: it is compiled here).

#include "cli/parser.h"

#include "cli/lexer.h"
#include "cli/number.h"
#include "cli/utf8.h"

#include <algorithm>
#include <cstdint>

namespace cli {
namespace {

// Raises the parser's nesting depth for the life of one nested construct.
struct nesting {
    int *depth;
    // The increment comes first, so a construct counts itself: exactly max_nesting levels are
    // allowed and one more is too deep. The destructor undoes it on every return path, failures
    // included, so constructs side by side do not add up.
    explicit nesting(int *d) : depth(d) { ++*depth; }
    ~nesting() { --*depth; }
    bool too_deep() const { return *depth > max_nesting; }
};

constexpr function_row functions[] = {
    {"lower",       fn_lower,    1, 1, "lower(x)"},
    {"upper",       fn_upper,    1, 1, "upper(x)"},
    {"unaccent",    fn_unaccent, 1, 1, "unaccent(x)"},
    {"length",      fn_length,   1, 1, "length(x)"},
    {"trim",        fn_trim,     1, 1, "trim(x)"},
    {"ltrim",       fn_ltrim,    1, 1, "ltrim(x)"},
    {"rtrim",       fn_rtrim,    1, 1, "rtrim(x)"},
    {"substr",      fn_substr,   2, 3, "substr(x, start [, count])"},
    {"coalesce",    fn_coalesce, 1, SIZE_MAX, "coalesce(a, b, ...)"},
    {"abs",         fn_abs,      1, 1, "abs(x)"},
    {"round",       fn_round,    1, 2, "round(x [, places])"},
    {"regexp_like", op_regex,    2, 3, "regexp_like(x, 'pattern' [, 'flags'])"},
};

}  // namespace

const function_row *find_function(const std::string &name) {
    for (const function_row &f : functions)
        if (same_letters(name, f.name)) return &f;
    return nullptr;
}

std::string function_list() {
    std::string list;
    const size_t count = sizeof functions / sizeof functions[0];
    for (size_t i = 0; i < count; i++) list += std::string(i == 0 ? "" : i + 1 < count ? ", " : " and ") + functions[i].name + "()";
    return list;
}

const char *function_name(kind k) {
    for (const function_row &f : functions)
        if (f.k == k) return f.name;
    return nullptr;
}

namespace {

struct operator_row {
    const char *symbol;
    kind k;
};
const operator_row sum_operators[] = {{"+", op_add}, {"-", op_subtract}};
const operator_row product_operators[] = {{"*", op_multiply}, {"/", op_divide}, {"%", op_modulo}};

bool is_text_function(kind k) { return is_computed(k) && k <= op_concat && k != fn_length && k != fn_coalesce; }

// Whether a value can be a number in some row: not a string constant, a
// text function's result or a condition (a column can; coalesce() when
// one of its values can).
bool may_be_number(const expr &e) {
    if (e.k == column || e.k == number) return true;
    if (e.k == fn_coalesce) {
        for (const auto &child : e.children)
            if (may_be_number(*child)) return true;
        return false;
    }
    return is_computed(e.k) && !is_text_function(e.k);
}

// The arguments of the functions that take numbers.
bool numbers_from(kind k, size_t argument) {
    return (k == fn_substr && argument > 0) || k == fn_abs || k == fn_round;
}

// Names people reach for from other languages, and what to write here.
const struct {
    const char *name, *advice;
} other_functions[] = {
    {"lcase", "lower()"},         {"tolower", "lower()"},    {"lowercase", "lower()"},
    {"ucase", "upper()"},         {"toupper", "upper()"},    {"uppercase", "upper()"},
    {"casefold", "ILIKE, which compares case-folded texts"}, {"fold", "ILIKE, which compares case-folded texts"},
    {"strip_accents", "unaccent()"},  {"remove_accents", "unaccent()"},
    {"len", "length()"},          {"char_length", "length()"}, {"character_length", "length()"},
    {"substring", "substr()"},    {"nvl", "coalesce()"},     {"ifnull", "coalesce()"},
    {"regexp", "regexp_like() or ~"},   {"regexp_matches", "regexp_like() or ~"}, {"rlike", "regexp_like() or ~"},
};

std::string unknown_function(const std::string &name) {
    std::string message = "unknown function '" + name + "'";
    for (const auto &other : other_functions)
        if (same_letters(name, other.name)) return message + " (write " + other.advice + ")";
    return message + "; the functions are " + function_list();
}

// Where parsing stopped and why.
struct syntax_error {
    std::string message;
    size_t at = 0;                      // byte offset in the source
};

class parser {
public:
    parser(const std::string &source, syntax_error *error) : src_(source), lex_(source), error_(error) {}

    std::unique_ptr<expr> parse_all() {
        if (!advance()) return nullptr;
        auto root = parse_or();
        if (root && current_.kind != token_kind::end) return fail(after_value_message());
        return root;
    }

private:
    const std::string &src_;
    lexer lex_;
    syntax_error *error_;
    token current_{};
    bool failed_ = false;
    int depth_ = 0;

    std::unique_ptr<expr> fail(const std::string &message) { return fail_at(message, current_.begin); }
    std::unique_ptr<expr> fail_at(const std::string &message, size_t at) {
        // Only the first failure is kept; a later call still returns null but cannot overwrite the
        // message or its place.
        if (!failed_) *error_ = {message, at};
        failed_ = true;
        return nullptr;
    }

    // What stands where an operator, AND, OR or the end was expected.
    std::string after_value_message() const {
        if (current_.kind == token_kind::name)
            return "unknown keyword '" + current_.text +
                   "': expected an operator (= <> < > <= >= =* ~ !~ LIKE ILIKE IN BETWEEN IS), AND, OR or the end";
        if (is_symbol(")")) return "')' without a matching '('";
        return "expected an operator, AND, OR or the end";
    }

    // The next token; false (the parse fails) on a bad one.
    bool advance() {
        current_ = lex_.next();
        if (current_.kind != token_kind::bad) return true;
        fail_at(current_.text, current_.begin);
        return false;
    }

    bool is_keyword(const char *k) const { return current_.kind == token_kind::keyword && current_.text == k; }
    bool is_symbol(const char *s) const { return current_.kind == token_kind::symbol && current_.text == s; }

    std::unique_ptr<expr> node(kind k, size_t begin) {
        auto e = std::make_unique<expr>();
        e->k = k;
        e->begin = begin;
        return e;
    }

    // a OP b OP c ... as one node with all operands.
    std::unique_ptr<expr> parse_chain(const char *keyword, kind k,
                                      std::unique_ptr<expr> (parser::*operand)()) {
        auto first = (this->*operand)();
        // A lone operand is returned as it is, without a chain node. For a AND b AND c the result
        // is one op_and with three children; a parenthesised chain of the same kind stays a child
        // of its own.
        if (!first || !is_keyword(keyword)) return first;
        auto chain = node(k, first->begin);
        chain->children.push_back(std::move(first));
        while (is_keyword(keyword)) {
            if (!advance()) return nullptr;
            auto next = (this->*operand)();
            if (!next) return nullptr;
            chain->children.push_back(std::move(next));
        }
        chain->end = chain->children.back()->end;
        return chain;
    }

    std::unique_ptr<expr> parse_or() { return parse_chain("OR", op_or, &parser::parse_and); }
    std::unique_ptr<expr> parse_and() { return parse_chain("AND", op_and, &parser::parse_not); }

    std::unique_ptr<expr> too_deep() {
        return fail("nested more than " + std::to_string(max_nesting) + " levels deep (parentheses, NOTs, signs, functions and operators)");
    }

    // Binds looser than a comparison and tighter than AND: NOT a = 1 AND b = 2 negates only a = 1.
    // Each NOT in a run recurses and takes a nesting level, so the limit bounds the call stack for
    // NOT NOT NOT a as well.
    std::unique_ptr<expr> parse_not() {
        if (!is_keyword("NOT")) return parse_predicate();
        const nesting level(&depth_);
        if (level.too_deep()) return too_deep();
        auto e = node(op_not, current_.begin);
        if (!advance()) return nullptr;
        auto operand = parse_not();
        if (!operand) return nullptr;
        e->end = operand->end;
        e->children.push_back(std::move(operand));
        return e;
    }

    std::unique_ptr<expr> finish(std::unique_ptr<expr> e) {
        e->end = e->children.back()->end;
        return e;
    }

    // LIKE or ILIKE (case_folded), with the subject parsed.
    std::unique_ptr<expr> parse_like(std::unique_ptr<expr> subject, bool negated, bool case_folded) {
        auto e = node(case_folded ? (negated ? op_not_ilike : op_ilike) : (negated ? op_not_like : op_like), subject->begin);
        if (!advance()) return nullptr;
        auto pattern = parse_value();
        if (!pattern) return nullptr;
        e->constant_pattern = pattern->k == text;
        e->children.push_back(std::move(subject));
        e->children.push_back(std::move(pattern));
        if (is_keyword("ESCAPE")) {
            if (!advance()) return nullptr;
            if (current_.kind != token_kind::string) return fail("expected a string constant after ESCAPE");
            auto escape = parse_primary();
            if (!escape) return nullptr;
            e->children.push_back(std::move(escape));
        }
        return finish(std::move(e));
    }

    std::unique_ptr<expr> parse_in(std::unique_ptr<expr> subject, bool negated) {
        auto e = node(negated ? op_not_in : op_in, subject->begin);
        e->children.push_back(std::move(subject));
        if (!advance()) return nullptr;
        if (!is_symbol("(")) return fail("expected '(' and a list of values after IN");
        do {
            if (!advance()) return nullptr;
            auto item = parse_value();
            if (!item) return nullptr;
            e->children.push_back(std::move(item));
        } while (is_symbol(","));
        if (!is_symbol(")")) return fail("expected ',' or ')' in the list after IN");
        e->end = current_.end;
        if (!advance()) return nullptr;
        return e;
    }

    std::unique_ptr<expr> parse_between(std::unique_ptr<expr> subject, bool negated) {
        auto e = node(negated ? op_not_between : op_between, subject->begin);
        e->children.push_back(std::move(subject));
        if (!advance()) return nullptr;
        auto low = parse_value();
        if (!low) return nullptr;
        if (!is_keyword("AND")) return fail("expected AND between the two bounds of BETWEEN");
        if (!advance()) return nullptr;
        auto high = parse_value();
        if (!high) return nullptr;
        e->children.push_back(std::move(low));
        e->children.push_back(std::move(high));
        return finish(std::move(e));
    }

    std::unique_ptr<expr> parse_is(std::unique_ptr<expr> subject) {
        if (!advance()) return nullptr;
        bool negated = false;
        if (is_keyword("NOT")) {
            negated = true;
            if (!advance()) return nullptr;
        }
        if (!is_keyword("NULL")) return fail("expected NULL after IS");
        auto e = node(negated ? op_is_not_null : op_is_null, subject->begin);
        e->children.push_back(std::move(subject));
        e->end = current_.end;
        if (!advance()) return nullptr;
        return e;
    }

    // After NOT following a value: LIKE, ILIKE, IN or BETWEEN.
    std::unique_ptr<expr> parse_negated(std::unique_ptr<expr> left) {
        // The negation goes into the node's kind, as in op_not_in, so no op_not node is made and
        // no nesting level is used.
        if (!advance()) return nullptr;
        if (is_keyword("LIKE")) return parse_like(std::move(left), true, false);
        if (is_keyword("ILIKE")) return parse_like(std::move(left), true, true);
        if (is_keyword("IN")) return parse_in(std::move(left), true);
        if (is_keyword("BETWEEN")) return parse_between(std::move(left), true);
        return fail("expected LIKE, ILIKE, IN or BETWEEN after NOT");
    }

    std::unique_ptr<expr> parse_predicate() {
        auto left = parse_value();
        if (!left) return nullptr;
        if (is_keyword("LIKE")) return parse_like(std::move(left), false, false);
        if (is_keyword("ILIKE")) return parse_like(std::move(left), false, true);
        if (is_keyword("IN")) return parse_in(std::move(left), false);
        if (is_keyword("BETWEEN")) return parse_between(std::move(left), false);
        if (is_keyword("IS")) return parse_is(std::move(left));
        if (is_keyword("NOT")) return parse_negated(std::move(left));
        if (current_.kind != token_kind::symbol || current_.op == kind{}) return left;
        auto e = node(current_.op, left->begin);
        if (!advance()) return nullptr;
        auto right = parse_value();
        if (!right) return nullptr;
        if (right->k == op_concat && current_.kind == token_kind::symbol && current_.op != kind{})
            return fail("'||' joins texts here, as in SQL: join conditions with OR");
        e->children.push_back(std::move(left));
        e->children.push_back(std::move(right));
        return is_regex(e->k) ? compile_regex(finish(std::move(e))) : finish(std::move(e));
    }

    // The source offset of byte at of a string constant's text (a quote
    // inside is doubled in the source).
    size_t in_source(const expr &constant, size_t at) const {
        size_t i = constant.begin + 1;
        for (size_t k = 0; k < at && i < constant.end; k++) i += src_[i] == '\'' ? 2 : 1;
        return i;
    }

    // ~, !~ and regexp_like(): the pattern and flags are string constants,
    // compiled here, once, so that a bad one is an error before any row.
    std::unique_ptr<expr> compile_regex(std::unique_ptr<expr> e) {
        const expr &pattern = *e->children[1];
        if (pattern.k != text)
            return fail_at("the pattern of a regular expression match must be a string constant: it is compiled once, "
                           "before the first row (a pattern from a column is not supported; LIKE takes one)", pattern.begin);
        regex::options how;
        regex::compile_error error;
        if (e->children.size() > 2) {
            const expr &flags = *e->children[2];
            if (flags.k != text) return fail_at("the flags of regexp_like() must be a string constant, such as 'i'", flags.begin);
            if (!regex::read_flags(flags.value, &how, &error)) return fail_at(error.message, in_source(flags, error.at));
        }
        e->regex = regex::compile(pattern.value, how, &error);
        if (e->regex) return e;
        if (!regex::available()) return fail_at(error.message, e->begin);
        return fail_at("bad regular expression: " + error.message, in_source(pattern, error.at));
    }

    // child as parent's last child; false (the parse fails) when that
    // makes the values nested too deep for the evaluator's recursion.
    bool adopt(expr *parent, std::unique_ptr<expr> child) {
        parent->height = std::max(parent->height, child->height + 1);
        parent->children.push_back(std::move(child));
        if (parent->height <= max_nesting) return true;
        too_deep();
        return false;
    }

    // a + b - c ... or a * b / c % d ..., left to right: one of rows'
    // operators between operands.
    template <size_t n>
    std::unique_ptr<expr> parse_operations(const operator_row (&rows)[n], std::unique_ptr<expr> (parser::*operand)()) {
        auto left = (this->*operand)();
        for (;;) {
            const operator_row *row = nullptr;
            for (const operator_row &r : rows)
                if (left && is_symbol(r.symbol)) row = &r;
            if (!row) return left;
            auto e = node(row->k, left->begin);
            if (!advance()) return nullptr;
            auto right = (this->*operand)();
            if (!right || !number_operand(*left, "arithmetic takes") || !number_operand(*right, "arithmetic takes")) return nullptr;
            e->end = right->end;
            if (!adopt(e.get(), std::move(left)) || !adopt(e.get(), std::move(right))) return nullptr;
            left = std::move(e);
        }
    }

    std::unique_ptr<expr> parse_sum() { return parse_operations(sum_operators, &parser::parse_product); }
    std::unique_ptr<expr> parse_product() { return parse_operations(product_operators, &parser::parse_primary); }

    // A value: a || b || ..., as one node with every operand; || binds
    // less tightly than + and -, as in PostgreSQL.
    std::unique_ptr<expr> parse_value() {
        auto first = parse_sum();
        if (!first || !is_symbol("||")) return first;
        auto chain = node(op_concat, first->begin);
        if (!adopt(chain.get(), std::move(first))) return nullptr;
        while (is_symbol("||")) {
            if (!advance()) return nullptr;
            auto next = parse_sum();
            if (!next || !adopt(chain.get(), std::move(next))) return nullptr;
        }
        chain->end = chain->children.back()->end;
        return chain;
    }

    // Parentheses make no node of their own; they only steer which operands parse_or gathers. The
    // nesting level is held until return, so it counts against everything parsed inside.
    std::unique_ptr<expr> parse_group() {
        const nesting level(&depth_);
        if (level.too_deep()) return too_deep();
        const size_t begin = current_.begin;
        if (!advance()) return nullptr;
        auto inner = parse_or();
        if (!inner) return nullptr;
        if (!is_symbol(")")) {
            if (current_.kind == token_kind::name) return fail(after_value_message());
            return fail(current_.kind == token_kind::end ? "expected ')' at the end" : "expected ')'");
        }
        inner->begin = begin;           // the condition's text keeps its parentheses
        inner->end = current_.end;
        if (!advance()) return nullptr;
        return inner;
    }

    std::unique_ptr<expr> not_a_value() {
        if (current_.kind == token_kind::end) return fail("expected a value at the end");
        if (is_keyword("NULL"))
            return fail("NULL equals nothing, not even NULL: write X IS NULL or X IS NOT NULL");
        // AND and OR get the plain message, since they point to a missing operand rather than to a
        // column name. The hint quotes src_ instead of the token's text to keep the spelling as
        // typed.
        if (current_.kind == token_kind::keyword && !is_keyword("AND") && !is_keyword("OR"))
            return fail("expected a value, found the keyword " + current_.text +
                        " (a column of that name goes in double quotes: \"" + src_.substr(current_.begin, current_.end - current_.begin) + "\")");
        return fail("expected a value");
    }

    // A sign before a value, SQL's unary minus or plus. Before a number
    // constant it is folded into it (so - 5, -(5) and - -5 are numbers);
    // before a column or a number it computes, it is an operator.
    std::unique_ptr<expr> parse_signed() {
        const nesting level(&depth_);
        if (level.too_deep()) return too_deep();
        const token sign = current_;
        if (!advance()) return nullptr;
        auto operand = parse_primary();
        if (!operand) return nullptr;
        if (operand->k == number) {
            if (sign.text == "-") negate(operand.get());
            operand->begin = sign.begin;
            return operand;
        }
        if (!may_be_number(*operand))
            return fail_at("a sign stands before a number only, not before " + what_is(*operand), sign.begin);
        auto e = node(sign.text == "-" ? op_negate : op_plus, sign.begin);
        e->end = operand->end;
        if (!adopt(e.get(), std::move(operand))) return nullptr;
        return e;
    }

    // The operands of + - * / % and the numbers functions take must be
    // numbers: a text constant, a text function or a condition is refused
    // here, and a column's field is looked at in each row.
    bool number_operand(const expr &e, const char *who) {
        if (may_be_number(e)) return true;
        fail_at(std::string(who) + " numbers, not " + what_is(e), e.begin);
        return false;
    }

    static std::string what_is(const expr &e) {
        if (e.k == column) return "the column " + e.value;
        if (e.k == text) return "a string constant";
        if (e.k == op_concat) return "a text joined by ||";
        if (is_computed(e.k)) return std::string("a function whose result is a text, ") + function_name(e.k) + "()";
        return "a condition";
    }

    static void negate(expr *e) {
        e->numeric = -e->numeric;
        if (e->value.front() == '-') e->value.erase(0, 1);
        else e->value.insert(0, 1, '-');
    }

    std::unique_ptr<expr> parse_primary() {
        if (is_symbol("(")) return parse_group();
        if (is_symbol("-") || is_symbol("+")) return parse_signed();
        const token t = current_;
        static const kind kinds[] = {kind{}, column, column, number, text};
        const size_t kind_index = static_cast<size_t>(t.kind);
        if (kind_index >= sizeof kinds / sizeof kinds[0] || kinds[kind_index] == kind{}) return not_a_value();
        auto e = node(kinds[kind_index], t.begin);
        e->value = t.text;
        e->quoted_name = t.kind == token_kind::quoted_name;
        if (t.kind == token_kind::number) parse_decimal(t.text, &e->numeric, &e->exact);
        e->end = t.end;
        if (!advance()) return nullptr;
        if (t.kind == token_kind::name && is_symbol("(")) return parse_call(t);
        return e;
    }

    // name(value, ...): one of the functions, around any values (a
    // function's result too), the current token the '('.
    std::unique_ptr<expr> parse_call(const token &name) {
        const function_row *f = find_function(name.text);
        if (!f) return fail_at(unknown_function(name.text), name.begin);
        const nesting level(&depth_);
        if (level.too_deep()) return too_deep();
        auto e = node(f->k, name.begin);
        const std::string called = std::string(f->name) + "()";
        const std::string takes = called + " takes " + (f->most == 1 ? "one value" : "at most " + std::to_string(f->most) + " values");
        do {
            if (!advance()) return nullptr;
            if (e->children.size() < f->fewest && is_symbol(")")) return fail(called + " takes " + values(f->fewest) + ": " + f->usage);
            if (e->children.size() == f->most) return fail(takes + ", not more");
            auto argument = parse_value();
            if (!argument || !adopt(e.get(), std::move(argument))) return nullptr;
        } while (is_symbol(","));
        if (!is_symbol(")"))
            return fail(f->most == 1 ? "expected ')' after the value of " + called : "expected ',' or ')' in " + called);
        if (e->children.size() < f->fewest) return fail(called + " takes " + values(f->fewest) + ": " + f->usage);
        const std::string who = called + " takes";
        for (size_t i = 0; i < e->children.size(); i++)
            if (numbers_from(f->k, i) && !number_operand(*e->children[i], who.c_str())) return nullptr;
        e->end = current_.end;
        if (!advance()) return nullptr;
        return is_regex(e->k) ? compile_regex(std::move(e)) : std::move(e);
    }

    static std::string values(size_t n) { return n == 1 ? "one value" : std::to_string(n) + " values"; }
};

// The part of a long expression around byte at, cut at character
// boundaries, and the caret's place in it (in characters).
struct excerpt {
    std::string text;
    size_t caret;
};

// Lengths are counted in characters, and up to 80 are shown whole. Otherwise, with 200 characters
// and column 100, first is 60 and last 130: the text is 70 characters between two "..." and the
// caret is 100 - 60 + 3 = 43.
excerpt around(const std::string &source, size_t at) {
    constexpr size_t before = 40, after = 30;
    const size_t column = characters_before(source, at), total = characters_before(source, source.size());
    if (total <= before + after + 10) return {source, column};
    const size_t first = column > before ? column - before : 0, last = std::min(total, column + after);
    std::string text = first ? "..." : "";
    size_t byte = 0, index = 0;
    // Walks from the start because only a character count is known, not the byte where character
    // first begins; decode_at gives each character's length in bytes, which moves byte on.
    for (size_t length = 0; byte < source.size() && index < last; byte += length, index++) {
        decode_at(source, byte, &length);
        if (index >= first) text.append(source, byte, length);
    }
    if (last < total) text += "...";
    return {text, column - first + (first ? 3 : 0)};
}

}  // namespace

status parse(const std::string &source, expression *out, const std::function<std::string(size_t)> &hint) {
    syntax_error error;
    parser p(source, &error);
    out->source = source;
    out->root = p.parse_all();
    if (out->root) return {};
    const excerpt shown = around(source, error.at);
    return status::bad_input("bad expression at column " + std::to_string(characters_before(source, error.at) + 1) +
                             ": " + error.message + (hint ? hint(error.at) : "") + "\n  " + shown.text + "\n  " +
                             std::string(shown.caret, ' ') + "^");
}

}  // namespace cli
