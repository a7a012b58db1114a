// Parsing and evaluating the command-line host's WHERE expressions.

#include "tools/expression.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace cli {
namespace {

enum class token_kind { end, name, number, string, symbol, keyword };

// One lexical unit. begin and end are byte offsets into the source, end exclusive; they give
// errors their column and conditions their text.
struct token {
    token_kind kind;
    std::string text;                   // keyword upper-cased; string unquoted
    size_t begin, end;
};

// A word matching one of these in any letter case becomes a keyword, not a name.
const char *const keywords[] = {"AND", "OR", "NOT", "LIKE", "ESCAPE"};

struct symbol_row {
    const char *text;
    kind op;                            // comparison it stands for, or 0
};

// Longest first, so "<=" is taken before "<".
const symbol_row symbols[] = {
    {"<=", op_le}, {">=", op_ge}, {"<>", op_ne}, {"!=", op_ne}, {"=*", op_sounds_like},
    {"=", op_eq},  {"<", op_lt},  {">", op_gt},  {"(", kind{}},  {")", kind{}},
};

// Recursive descent with one token of lookahead: current_ is the first token not yet consumed, and
// each parse function leaves it just past its own construct. Binding tightens from OR through AND,
// NOT and comparison to primary. A null result means that an error has been recorded, so callers
// only pass it up. The source is held by reference and must outlive the parser.
class parser {
public:
    parser(const std::string &source, parse_error *error) : src_(source), error_(error) {}

    std::unique_ptr<expr> parse_all() {
        if (!advance()) return nullptr;
        auto root = parse_or();
        // A complete expression may leave tokens behind: in "a b" the name a parses and b is
        // reported here.
        if (root && current_.kind != token_kind::end) return fail("expected AND, OR or the end");
        return root;
    }

private:
    const std::string &src_;
    parse_error *error_;
    size_t pos_ = 0;
    token current_{};
    bool failed_ = false;

    std::unique_ptr<expr> fail(const std::string &message) { return fail_at(message, current_.begin); }
    std::unique_ptr<expr> fail_at(const std::string &message, size_t column) {
        // The first error wins, so a later failure while unwinding cannot replace the message
        // nearest the cause.
        if (!failed_) *error_ = {message, column};
        failed_ = true;
        return nullptr;
    }

    // Scans from the opening quote at start and folds each doubled quote into one, so 'it''s'
    // yields it's. The token's range includes both quotes. An unterminated string is reported at
    // its opening quote, not at the end of the source.
    bool lex_string(size_t start) {
        std::string value;
        size_t i = start + 1;
        for (;;) {
            if (i >= src_.size()) {
                fail_at("unterminated string constant", start);
                return false;
            }
            if (src_[i] == '\'') {
                if (i + 1 < src_.size() && src_[i + 1] == '\'') {
                    value += '\'';
                    i += 2;
                    continue;
                }
                break;
            }
            value += src_[i++];
        }
        current_ = {token_kind::string, value, start, i + 1};
        pos_ = i + 1;
        return true;
    }

    bool lex_number(size_t start) {
        const char *begin = src_.c_str() + start;
        char *stop = nullptr;
        // strtod sets errno only on failure, so an old ERANGE would otherwise reject a good
        // number.
        errno = 0;
        std::strtod(begin, &stop);
        size_t end = start + static_cast<size_t>(stop - begin);
        // Nothing consumed means text such as a lone "."; ERANGE covers values like 1e999.
        if (end == start || errno == ERANGE) {
            fail_at("bad number", start);
            return false;
        }
        // Rejects "12abc" as a whole instead of splitting it into the number 12 and the name abc.
        if (end < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[end])) || src_[end] == '_')) {
            fail_at("bad number", start);
            return false;
        }
        current_ = {token_kind::number, src_.substr(start, end - start), start, end};
        pos_ = end;
        return true;
    }

    // Moves current_ to the next token. At the end of the source it yields an end token as often
    // as it is asked; false means a lexical error was recorded.
    bool advance() {
        while (pos_ < src_.size() && std::isspace(static_cast<unsigned char>(src_[pos_]))) pos_++;
        const size_t start = pos_;
        if (pos_ >= src_.size()) {
            current_ = {token_kind::end, "", start, start};
            return true;
        }
        const unsigned char c = static_cast<unsigned char>(src_[pos_]);
        if (c == '\'') return lex_string(start);
        // A minus sign is accepted only as the start of a number such as -5 or -.5, as the grammar
        // has no arithmetic.
        const bool negative_number = c == '-' && pos_ + 1 < src_.size() &&
                                     (std::isdigit(static_cast<unsigned char>(src_[pos_ + 1])) || src_[pos_ + 1] == '.');
        if (std::isdigit(c) || c == '.' || negative_number) return lex_number(start);
        if (std::isalpha(c) || c == '_') {
            while (pos_ < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '_')) pos_++;
            std::string word = src_.substr(start, pos_ - start);
            for (const char *k : keywords) {
                if (strcasecmp(word.c_str(), k) == 0) {
                    // Stores the table's upper-case spelling, which lets is_keyword compare
                    // exactly.
                    current_ = {token_kind::keyword, k, start, pos_};
                    return true;
                }
            }
            current_ = {token_kind::name, word, start, pos_};
            return true;
        }
        for (const symbol_row &s : symbols) {
            const size_t n = std::strlen(s.text);
            // Near the end of the source compare sees fewer than n characters, so a final "<" does
            // not match "<=" and falls through to the shorter row.
            if (src_.compare(start, n, s.text) == 0) {
                current_ = {token_kind::symbol, s.text, start, start + n};
                pos_ = start + n;
                return true;
            }
        }
        fail_at(std::string("unexpected character '") + src_[start] + "'", start);
        return false;
    }

    bool is_keyword(const char *k) const { return current_.kind == token_kind::keyword && current_.text == k; }
    bool is_symbol(const char *s) const { return current_.kind == token_kind::symbol && current_.text == s; }

    // Sets only the start of the range; the caller fills in end once the last operand is known.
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
        // A lone operand is returned without a wrapper, so an AND or OR node has at least two
        // children. A parenthesised chain stays a separate node: "(a AND b) AND c" has two
        // operands, not three.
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

    // OR calls AND for its operands, so "a OR b AND c" groups as a OR (b AND c).
    std::unique_ptr<expr> parse_or() { return parse_chain("OR", op_or, &parser::parse_and); }
    std::unique_ptr<expr> parse_and() { return parse_chain("AND", op_and, &parser::parse_not); }

    // Takes a whole comparison as its operand, so "NOT a = 1" negates the comparison and not a.
    // The recursion admits repeated NOTs.
    std::unique_ptr<expr> parse_not() {
        if (!is_keyword("NOT")) return parse_comparison();
        auto e = node(op_not, current_.begin);
        if (!advance()) return nullptr;
        auto operand = parse_not();
        if (!operand) return nullptr;
        e->end = operand->end;
        e->children.push_back(std::move(operand));
        return e;
    }

    // Called with current_ on LIKE. The children are the subject, the pattern and, if given, the
    // escape, in that order; like_call and holds rely on these positions.
    std::unique_ptr<expr> parse_like(std::unique_ptr<expr> subject, bool negated) {
        auto e = node(negated ? op_not_like : op_like, subject->begin);
        if (!advance()) return nullptr;
        auto pattern = parse_primary();
        if (!pattern) return nullptr;
        // Must be read before the pattern is moved into children. It decides later whether the
        // compiled pattern may be cached.
        e->constant_pattern = pattern->k == text;
        e->children.push_back(std::move(subject));
        e->children.push_back(std::move(pattern));
        if (is_keyword("ESCAPE")) {
            if (!advance()) return nullptr;
            // Only a literal is allowed here, so the escape can be taken from its node without a
            // row.
            if (current_.kind != token_kind::string) return fail("expected a string constant after ESCAPE");
            auto escape = parse_primary();
            if (!escape) return nullptr;
            e->children.push_back(std::move(escape));
        }
        e->end = e->children.back()->end;
        return e;
    }

    // Reads at most one comparison. In "a < b < c" the second "<" stays in current_ and parse_all
    // reports it.
    std::unique_ptr<expr> parse_comparison() {
        auto left = parse_primary();
        if (!left) return nullptr;
        if (is_keyword("LIKE")) return parse_like(std::move(left), false);
        // After a value NOT can only begin NOT LIKE; a NOT in front of a condition is handled by
        // parse_not.
        if (is_keyword("NOT")) {
            if (!advance()) return nullptr;
            if (!is_keyword("LIKE")) return fail("expected LIKE after NOT");
            return parse_like(std::move(left), true);
        }
        if (current_.kind != token_kind::symbol) return left;
        for (const symbol_row &s : symbols) {
            // Parentheses share the table but carry no comparison, so a closing one ends the loop
            // and leaves the value on its own.
            if (s.op == kind{} || current_.text != s.text) continue;
            auto e = node(s.op, left->begin);
            if (!advance()) return nullptr;
            auto right = parse_primary();
            if (!right) return nullptr;
            e->end = right->end;
            e->children.push_back(std::move(left));
            e->children.push_back(std::move(right));
            return e;
        }
        return left;
    }

    std::unique_ptr<expr> parse_primary() {
        // Copied because advance() overwrites current_ while the token's text and range are still
        // needed.
        const token t = current_;
        if (is_symbol("(")) {
            if (!advance()) return nullptr;
            auto inner = parse_or();
            if (!inner) return nullptr;
            if (!is_symbol(")")) return fail("expected ')'");
            inner->begin = t.begin;         // the condition's text keeps its parentheses
            inner->end = current_.end;
            if (!advance()) return nullptr;
            return inner;
        }
        std::unique_ptr<expr> e;
        if (t.kind == token_kind::name) e = node(column, t.begin);
        else if (t.kind == token_kind::string) e = node(text, t.begin);
        else if (t.kind == token_kind::number) e = node(number, t.begin);
        else return fail(t.kind == token_kind::end ? "expected a value at the end" : "expected a value");
        e->value = t.text;
        e->numeric = t.kind == token_kind::number ? std::strtod(t.text.c_str(), nullptr) : 0;
        e->end = t.end;
        if (!advance()) return nullptr;
        return e;
    }
};

// Accepts a field only if all of it is a number: "12kg", "12 " and " 12" stay text. The check for
// leading space is needed because strtod skips it. out may be written even when the result is
// false.
bool parse_number(const std::string &s, double *out) {
    if (s.empty()) return false;
    char *stop = nullptr;
    errno = 0;
    *out = std::strtod(s.c_str(), &stop);
    return errno == 0 && stop == s.c_str() + s.size() && !std::isspace(static_cast<unsigned char>(s[0]));
}

// Borrows its text from the row or the expression, so it must not outlive either.
struct operand {
    const std::string *text;
    double numeric;
    bool is_number;
};

// The text of a value: a column's field or the constant as written.
const std::string &text_of(const expr &e, const std::vector<std::string> &row) {
    // A column must have been bound by bind_columns first, and the row must reach its index.
    return e.k == column ? row[static_cast<size_t>(e.column_index)] : e.value;
}

// A value for comparing: its text, and its number when it is one. Only
// comparisons pay for parsing a field as a number.
operand value_of(const expr &e, const std::vector<std::string> &row) {
    if (e.k == column) {
        const std::string &field = text_of(e, row);
        double v = 0;
        // On failure v may hold a partial value, which compare ignores because is_number is false.
        const bool numeric = parse_number(field, &v);
        return {&field, v, numeric};
    }
    return {&e.value, e.numeric, e.k == number};
}

// Compares as numbers only when both sides are numbers, otherwise byte by byte as text, and
// returns -1, 0 or 1. A field 9 is below the constant 10 but above the string constant '10', since
// a quoted constant counts as text.
int compare(const operand &a, const operand &b) {
    if (a.is_number && b.is_number) return (a.numeric > b.numeric) - (a.numeric < b.numeric);
    const int c = a.text->compare(*b.text);
    return (c > 0) - (c < 0);
}

bool comparison_holds(kind k, int c) {
    switch (k) {
    case op_eq: return c == 0;
    case op_ne: return c != 0;
    case op_lt: return c < 0;
    case op_gt: return c > 0;
    case op_le: return c <= 0;
    default: return c >= 0;             // op_ge
    }
}

int32_t length_of(const std::string &s) { return static_cast<int32_t>(s.size()); }

}  // namespace

// Returns null with error filled in on failure. The nodes keep offsets into source, so
// conditions() needs that same string.
std::unique_ptr<expr> parse(const std::string &source, parse_error *error) {
    parser p(source, error);
    return p.parse_all();
}

std::vector<std::string> conditions(const expr &root, const std::string &source) {
    std::vector<std::string> out;
    // Only the top AND is split: "(a AND b) AND c" gives "(a AND b)" and "c", while "(a AND b)"
    // alone gives "a" and "b". Any other root is one condition.
    if (root.k == op_and) {
        for (const auto &child : root.children) out.push_back(source.substr(child->begin, child->end - child->begin));
    } else {
        out.push_back(source.substr(root.begin, root.end - root.begin));
    }
    return out;
}

namespace {
where_node *tree_of(const expr &e, rzh_tree *tree, int16_t *next_number) {
    // The number is taken before the children are visited, so parents precede their operands. "a =
    // 1 AND b" numbers AND 1, = 2, a 3, the constant 4 and b 5.
    const int16_t id = (*next_number)++;
    switch (e.k) {
    case column: return rzh_tree_name(tree, column, id, e.value.data(), e.value.size());
    case number: return rzh_tree_number(tree, id, e.numeric, 0);
    case text: return rzh_tree_text(tree, id, e.value.data(), e.value.size());
    default: break;
    }
    std::vector<where_node *> children;
    for (const auto &child : e.children) children.push_back(tree_of(*child, tree, next_number));
    return rzh_tree_operator(tree, e.k, id, children.data(), static_cast<int32_t>(children.size()));
}
}  // namespace

where_node *to_tree(const expr &root, rzh_tree *tree) {
    int16_t next = 1;
    return tree_of(root, tree, &next);
}

// Resolves each column name to its index and returns the first node that has no match, or null
// when all are bound. It must run before rows are evaluated.
const expr *bind_columns(expr *e, const std::vector<std::string> &header) {
    if (e->k == column) {
        for (size_t i = 0; i < header.size(); i++)
            if (header[i] == e->value) e->column_index = static_cast<int>(i);
        // Letter case is ignored only when no exact match exists, which requires column_index to
        // start out negative. Within a pass the last match wins, as the loop goes on: with the
        // header "Name,name,NAME", "Name" binds to 0 and "nAmE" to 2.
        if (e->column_index < 0) {
            for (size_t i = 0; i < header.size(); i++)
                if (strcasecmp(header[i].c_str(), e->value.c_str()) == 0) e->column_index = static_cast<int>(i);
        }
        return e->column_index < 0 ? e : nullptr;
    }
    for (auto &child : e->children)
        if (const expr *unknown = bind_columns(child.get(), header)) return unknown;
    return nullptr;
}

namespace {

// The module's message for an escape error of the last LIKE call.
bool escape_message(rzh_result result, std::string *error) {
    // On success error stays untouched, so a message from an earlier call survives.
    if (result == RZH_OK) return false;
    *error = rzh_thread_message();
    return true;
}

rzh_result like_call(const evaluator &eval, expr *e, const std::string &subject,
                     const std::vector<std::string> &row, int *matched) {
    const std::string &pattern = text_of(*e->children[1], row);
    // A null escape tells the call that no ESCAPE clause was given, unlike an empty string.
    const std::string *escape = e->children.size() > 2 ? &e->children[2]->value : nullptr;
    return rzh_like(eval.module, eval.pool, subject.data(), length_of(subject), pattern.data(),
                    length_of(pattern), escape ? escape->data() : nullptr,
                    escape ? length_of(*escape) : 0,
                    e->constant_pattern ? LIKE_MODE_CACHED : LIKE_MODE_TRANSIENT,
                    e->constant_pattern ? &e->like_slot : nullptr, matched);
}

}  // namespace

// Runs each LIKE with a constant pattern once, operands first, so that a bad escape shows up
// before any row is read. Returns the node at fault, with error set, or null.
const expr *evaluator::prepare(expr *e, std::string *error) {
    for (auto &child : e->children)
        if (const expr *bad = prepare(child.get(), error)) return bad;
    if ((e->k == op_like || e->k == op_not_like) && e->constant_pattern) {
        // An empty row is enough, because a constant pattern is taken from its node and not from a
        // column.
        static const std::vector<std::string> no_row;
        int matched = 0;
        if (escape_message(like_call(*this, e, std::string(), no_row, &matched), error)) return e;
    }
    return nullptr;
}

// AND and OR stop at the first operand that settles the result, so later ones are not evaluated
// and cannot report an error for that row. The result alone does not reveal a failure: the caller
// has to start with an empty error and look at it afterwards.
bool evaluator::holds(expr *e, const std::vector<std::string> &row, std::string *error) {
    switch (e->k) {
    case op_and:
        for (auto &child : e->children)
            if (!holds(child.get(), row, error)) return false;
        return true;
    case op_or:
        for (auto &child : e->children)
            if (holds(child.get(), row, error)) return true;
        return false;
    case op_not:
        return !holds(e->children[0].get(), row, error);
    case op_like:
    case op_not_like: {
        int matched = 0;
        const rzh_result result = like_call(*this, e, text_of(*e->children[0], row), row, &matched);
        // Constant patterns were checked by prepare(); a pattern from a column can differ in each
        // row, so its error is collected here.
        if (!e->constant_pattern) escape_message(result, error);
        // LIKE holds when there was a match and NOT LIKE when there was none: with matched 0 both
        // sides are false for NOT LIKE, which gives true.
        return (matched == 1) == (e->k == op_like);
    }
    case op_sounds_like: {
        const std::string &a = text_of(*e->children[0], row);
        const std::string &b = text_of(*e->children[1], row);
        int alike = 0;
        rzh_sounds_like(module, a.data(), length_of(a), b.data(), length_of(b), &alike);
        return alike == 1;
    }
    case column:
    case number:
    case text: {
        // A bare value holds when it is not empty and not zero.
        const operand v = value_of(*e, row);
        // A field "0" or "0.0" fails as a number, while the quoted constant '0' is text and holds.
        return v.is_number ? v.numeric != 0 : !v.text->empty();
    }
    default:
        return comparison_holds(e->k, compare(value_of(*e->children[0], row),
                                              value_of(*e->children[1], row)));
    }
}

// Visits the whole tree and gives back the cached pattern of each LIKE that has one. It needs the
// same module and pool as the matching calls and must run before the expression is destroyed,
// since the slots live in its nodes.
void evaluator::release(expr *e) {
    for (auto &child : e->children) release(child.get());
    if (e->like_slot) {
        int matched = 0;
        rzh_like(module, pool, "", 0, "", 0, nullptr, 0, LIKE_MODE_RELEASE, &e->like_slot, &matched);
    }
}

}  // namespace cli
