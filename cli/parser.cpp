// Parsing and evaluating the command-line host's WHERE expressions.

#include "cli/expression.h"

#include "cli/number.h"
#include "cli/utf8.h"

#include <cstring>

namespace cli {

namespace {

enum class token_kind { end, name, quoted_name, number, string, symbol, keyword };

struct token {
    token_kind kind;
    std::string text;                   // keyword upper-cased; string and quoted name unquoted
    size_t begin, end;
};

const char *const keywords[] = {"AND", "OR", "NOT", "LIKE", "ESCAPE", "IS", "NULL", "IN", "BETWEEN"};

struct symbol_row {
    const char *text;
    kind op;                            // comparison it stands for, or 0
};

// Longest first, so "<=" is taken before "<".
const symbol_row symbols[] = {
    {"<=", op_le}, {">=", op_ge}, {"<>", op_ne}, {"!=", op_ne}, {"=*", op_sounds_like},
    {"=", op_eq},  {"<", op_lt},  {">", op_gt},  {"(", kind{}},  {")", kind{}}, {",", kind{}},
};

// Operators of other languages, with what to write instead.
struct mistake_row {
    const char *text;
    const char *advice;
};

const mistake_row mistakes[] = {
    {"==", "'==' is not an operator: compare with ="},
    {"&&", "'&&' is not an operator: join conditions with AND"},
    {"||", "'||' is not an operator: join conditions with OR"},
    {"!", "'!' is not an operator: negate with NOT"},
    {"\"", "unterminated quoted column name"},
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Raises the parser's nesting depth for the life of one nested construct.
struct nesting {
    int *depth;
    explicit nesting(int *d) : depth(d) { ++*depth; }
    ~nesting() { --*depth; }
    bool too_deep() const { return *depth > max_nesting; }
};

class parser {
public:
    parser(const std::string &source, parse_error *error) : src_(source), error_(error) {}

    std::unique_ptr<expr> parse_all() {
        if (!advance()) return nullptr;
        auto root = parse_or();
        if (root && current_.kind != token_kind::end) return fail(after_value_message());
        return root;
    }

private:
    const std::string &src_;
    parse_error *error_;
    size_t pos_ = 0;
    token current_{};
    bool failed_ = false;
    int depth_ = 0;

    std::unique_ptr<expr> fail(const std::string &message) { return fail_at(message, current_.begin); }
    std::unique_ptr<expr> fail_at(const std::string &message, size_t column) {
        if (!failed_) *error_ = {message, column};
        failed_ = true;
        return nullptr;
    }
    bool lex_fail(const std::string &message, size_t column) {
        fail_at(message, column);
        return false;
    }

    // What stands where an operator, AND, OR or the end was expected.
    std::string after_value_message() const {
        if (current_.kind == token_kind::name)
            return "unknown keyword '" + current_.text +
                   "': expected an operator (= <> < > <= >= =* LIKE IN BETWEEN IS), AND, OR or the end";
        if (is_symbol(")")) return "')' without a matching '('";
        return "expected an operator, AND, OR or the end";
    }

    // A quoted text from start (a ' or "), a doubled quote standing for one.
    bool lex_quoted(size_t start, token_kind kind, const char *unterminated) {
        const char quote = src_[start];
        std::string value;
        size_t i = start + 1;
        for (;;) {
            const size_t close = src_.find(quote, i);
            if (close == std::string::npos) return lex_fail(unterminated, start);
            value.append(src_, i, close - i);
            if (close + 1 < src_.size() && src_[close + 1] == quote) {
                value += quote;
                i = close + 2;
                continue;
            }
            i = close + 1;
            break;
        }
        if (kind == token_kind::quoted_name && value.empty()) return lex_fail("empty quoted column name", start);
        current_ = {kind, value, start, i};
        pos_ = i;
        return true;
    }

    size_t name_end(size_t at, bool first) const {
        while (at < src_.size()) {
            size_t length = 0;
            if (!is_name_character(decode_at(src_, at, &length), first)) break;
            at += length;
            first = false;
        }
        return at;
    }

    bool lex_number(size_t start) {
        size_t end = start + (src_[start] == '-');
        while (end < src_.size() && (is_digit(src_[end]) || src_[end] == '.')) end++;
        if (end < src_.size() && (src_[end] == 'e' || src_[end] == 'E')) {
            size_t exponent = end + 1;
            if (exponent < src_.size() && (src_[exponent] == '+' || src_[exponent] == '-')) exponent++;
            if (exponent < src_.size() && is_digit(src_[exponent])) {
                end = exponent;
                while (end < src_.size() && is_digit(src_[end])) end++;
            }
        }
        const size_t word_end = name_end(end, false);
        const std::string word = src_.substr(start, word_end - start);
        double value = 0;
        if (word_end != end) {
            if (word.rfind("0x", 0) == 0 || word.rfind("0X", 0) == 0)
                return lex_fail("bad number '" + word + "': numbers are decimal", start);
            return lex_fail("bad number '" + word + "' (a column whose name starts with a digit goes in double quotes: \"" +
                                word + "\")", start);
        }
        if (!parse_decimal(word, &value)) return lex_fail("bad number '" + word + "'", start);
        current_ = {token_kind::number, word, start, end};
        pos_ = end;
        return true;
    }

    bool lex_word(size_t start) {
        pos_ = name_end(start, true);
        std::string word = src_.substr(start, pos_ - start);
        for (const char *k : keywords) {
            if (same_letters(word, k)) {
                current_ = {token_kind::keyword, k, start, pos_};
                return true;
            }
        }
        current_ = {token_kind::name, word, start, pos_};
        return true;
    }

    bool lex_symbol(size_t start) {
        for (const mistake_row &m : mistakes) {
            const size_t n = std::strlen(m.text);
            if (src_.compare(start, n, m.text) == 0 && src_.compare(start, 2, "!=") != 0)
                return lex_fail(m.advice, start);
        }
        for (const symbol_row &s : symbols) {
            const size_t n = std::strlen(s.text);
            if (src_.compare(start, n, s.text) == 0) {
                current_ = {token_kind::symbol, s.text, start, start + n};
                pos_ = start + n;
                return true;
            }
        }
        size_t length = 0;
        decode_at(src_, start, &length);
        return lex_fail("unexpected character '" + src_.substr(start, length) + "'", start);
    }

    bool advance() {
        while (pos_ < src_.size() && is_space(src_[pos_])) pos_++;
        const size_t start = pos_;
        if (pos_ >= src_.size()) {
            current_ = {token_kind::end, "", start, start};
            return true;
        }
        const char c = src_[pos_];
        if (c == '\'') return lex_quoted(start, token_kind::string, "unterminated string constant");
        if (c == '"' && src_.find('"', start + 1) != std::string::npos)
            return lex_quoted(start, token_kind::quoted_name, "unterminated quoted column name");
        const char next = pos_ + 1 < src_.size() ? src_[pos_ + 1] : 0;
        if (is_digit(c) || (c == '.' && is_digit(next)) || (c == '-' && (is_digit(next) || next == '.')))
            return lex_number(start);
        size_t length = 0;
        if (is_name_character(decode_at(src_, start, &length), true)) return lex_word(start);
        return lex_symbol(start);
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
        return fail("nested more than " + std::to_string(max_nesting) + " levels deep (parentheses and NOTs)");
    }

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

    std::unique_ptr<expr> parse_like(std::unique_ptr<expr> subject, bool negated) {
        auto e = node(negated ? op_not_like : op_like, subject->begin);
        if (!advance()) return nullptr;
        auto pattern = parse_primary();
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
            auto item = parse_primary();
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
        auto low = parse_primary();
        if (!low) return nullptr;
        if (!is_keyword("AND")) return fail("expected AND between the two bounds of BETWEEN");
        if (!advance()) return nullptr;
        auto high = parse_primary();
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

    // After NOT following a value: LIKE, IN or BETWEEN.
    std::unique_ptr<expr> parse_negated(std::unique_ptr<expr> left) {
        if (!advance()) return nullptr;
        if (is_keyword("LIKE")) return parse_like(std::move(left), true);
        if (is_keyword("IN")) return parse_in(std::move(left), true);
        if (is_keyword("BETWEEN")) return parse_between(std::move(left), true);
        return fail("expected LIKE, IN or BETWEEN after NOT");
    }

    std::unique_ptr<expr> parse_predicate() {
        auto left = parse_primary();
        if (!left) return nullptr;
        if (is_keyword("LIKE")) return parse_like(std::move(left), false);
        if (is_keyword("IN")) return parse_in(std::move(left), false);
        if (is_keyword("BETWEEN")) return parse_between(std::move(left), false);
        if (is_keyword("IS")) return parse_is(std::move(left));
        if (is_keyword("NOT")) return parse_negated(std::move(left));
        if (current_.kind != token_kind::symbol) return left;
        for (const symbol_row &s : symbols) {
            if (s.op == kind{} || current_.text != s.text) continue;
            auto e = node(s.op, left->begin);
            if (!advance()) return nullptr;
            auto right = parse_primary();
            if (!right) return nullptr;
            e->children.push_back(std::move(left));
            e->children.push_back(std::move(right));
            return finish(std::move(e));
        }
        return left;
    }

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
        if (current_.kind == token_kind::keyword && !is_keyword("AND") && !is_keyword("OR"))
            return fail("expected a value, found the keyword " + current_.text +
                        " (a column of that name goes in double quotes: \"" + src_.substr(current_.begin, current_.end - current_.begin) + "\")");
        return fail("expected a value");
    }

    std::unique_ptr<expr> parse_primary() {
        if (is_symbol("(")) return parse_group();
        const token t = current_;
        static const kind kinds[] = {kind{}, column, column, number, text};
        const size_t kind_index = static_cast<size_t>(t.kind);
        if (kind_index >= sizeof kinds / sizeof kinds[0] || kinds[kind_index] == kind{}) return not_a_value();
        auto e = node(kinds[kind_index], t.begin);
        e->value = t.text;
        e->quoted_name = t.kind == token_kind::quoted_name;
        if (t.kind == token_kind::number) parse_decimal(t.text, &e->numeric);
        e->end = t.end;
        if (!advance()) return nullptr;
        if (t.kind == token_kind::name && is_symbol("("))
            return fail_at("unknown function '" + t.text + "' (expressions have no functions)", t.begin);
        return e;
    }
};

}  // namespace

std::unique_ptr<expr> parse(const std::string &source, parse_error *error) {
    parser p(source, error);
    return p.parse_all();
}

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
where_node *tree_of(const expr &e, rzh_tree *tree, int16_t *next_number) {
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

std::string column_list(const std::vector<std::string> &header) {
    constexpr size_t shown = 40;
    std::string known;
    for (size_t i = 0; i < header.size() && i < shown; i++) known += (i ? ", " : "") + header[i];
    if (header.size() > shown) known += " and " + std::to_string(header.size() - shown) + " more";
    return known;
}

int find_column(const std::vector<std::string> &header, const std::string &name) {
    for (size_t i = 0; i < header.size(); i++)
        if (header[i] == name) return static_cast<int>(i);
    for (size_t i = 0; i < header.size(); i++)
        if (same_letters(header[i], name)) return static_cast<int>(i);
    return -1;
}

namespace {

bool is_value(kind k) { return k == column || k == number || k == text; }

std::string column_at(const std::string &source, size_t offset) {
    return "at column " + std::to_string(characters_before(source, offset) + 1) + " of the expression";
}

// A name's letters and digits, ASCII letters lower-cased: first_name,
// "First Name" and firstname all come to "firstname".
std::string loose(const std::string &name) {
    std::string out;
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80) out += c;
    }
    return out;
}

std::string unknown_column(const expr &e, const std::vector<std::string> &header, const std::string &source) {
    std::string message = "unknown column '" + e.value + "' " + column_at(source, e.begin) + "; the columns are: " +
                          column_list(header);
    for (const std::string &h : header)
        if (!loose(h).empty() && loose(h) == loose(e.value)) return message + " (did you mean \"" + h + "\"?)";
    if (e.quoted_name) message += " (a string constant takes single quotes: '" + e.value + "')";
    return message;
}

// A condition with no column in it gives the same answer on every row:
// almost always a column name written as a constant.
std::string constants_only(const expr &e, const std::vector<std::string> &header, const std::string &source) {
    const std::string text = source.substr(e.begin, e.end - e.begin);
    const std::string message = "\"" + text + "\" " + column_at(source, e.begin) +
                                " compares constants only, so it is the same for every row";
    for (const auto &child : e.children) {
        if (child->k != column && find_column(header, child->value) >= 0)
            return message + "; to name the column " + child->value + ", write \"" + child->value + "\"";
    }
    return message + "; a column name goes in double quotes when it is not a plain word: \"" +
           e.children[0]->value + "\"";
}

bool is_empty_text(const expr &e) { return e.k == text && e.value.empty(); }

bool has_column(const expr &e) {
    for (const auto &child : e.children)
        if (child->k == column) return true;
    return false;
}

}  // namespace

bool bind_columns(expr *e, const std::vector<std::string> &header, const std::string &source,
                  std::string *error) {
    if (e->k == column) {
        e->column_index = find_column(header, e->value);
        if (e->column_index < 0) *error = unknown_column(*e, header, source);
        return e->column_index >= 0;
    }
    for (auto &child : e->children)
        if (!bind_columns(child.get(), header, source, error)) return false;
    const bool predicate = !is_value(e->k) && e->k != op_and && e->k != op_or && e->k != op_not;
    if (predicate && !has_column(*e)) {
        *error = constants_only(*e, header, source);
        return false;
    }
    if (e->k == op_eq && (is_empty_text(*e->children[0]) || is_empty_text(*e->children[1]))) {
        *error = "\"" + source.substr(e->begin, e->end - e->begin) + "\" " + column_at(source, e->begin) +
                 " holds for no row: an empty field is NULL, which equals nothing; write X IS NULL";
        return false;
    }
    return true;
}

namespace {

struct operand {
    std::string_view text;
    double numeric;
    bool is_number;
    bool is_null;
};

// The text of a value: a column's field or the constant as written.
std::string_view text_of(const expr &e, const csv_field *row) {
    return e.k == column ? row[e.column_index].text : std::string_view(e.value);
}

// Only a field can be NULL: an empty one. The constant '' is a text.
bool is_null(const expr &e, std::string_view text) { return e.k == column && text.empty(); }

// A value for comparing: its text, and its number when it is one. Only
// comparisons pay for parsing a field as a number.
operand value_of(const expr &e, const csv_field *row) {
    if (e.k == column) {
        const std::string_view field = row[e.column_index].text;
        double v = 0;
        const bool numeric = !field.empty() && parse_decimal(field, &v);
        return {field, v, numeric, field.empty()};
    }
    return {e.value, e.numeric, e.k == number, false};
}

enum class order { less, equal, greater, unordered };

// Numbers compare as numbers (a NaN is unordered with everything); any
// other pair compares as texts, byte by byte.
order compare(const operand &a, const operand &b) {
    if (a.is_number && b.is_number) {
        if (a.numeric < b.numeric) return order::less;
        if (a.numeric > b.numeric) return order::greater;
        return a.numeric == b.numeric ? order::equal : order::unordered;
    }
    const int c = a.text.compare(b.text);
    return c < 0 ? order::less : c > 0 ? order::greater : order::equal;
}

truth of(bool b) { return b ? truth::yes : truth::no; }
truth negated(truth t) { return t == truth::unknown ? t : of(t == truth::no); }

truth comparison_holds(kind k, const operand &a, const operand &b) {
    if (a.is_null || b.is_null) return truth::unknown;
    const order o = compare(a, b);
    if (o == order::unordered) return truth::no;
    switch (k) {
    case op_eq: return of(o == order::equal);
    case op_ne: return of(o != order::equal);
    case op_lt: return of(o == order::less);
    case op_gt: return of(o == order::greater);
    case op_le: return of(o != order::greater);
    default: return of(o != order::less);   // op_ge
    }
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

truth in_list(const expr &e, const csv_field *row) {
    const operand subject = value_of(*e.children[0], row);
    if (subject.is_null) return truth::unknown;
    bool saw_null = false;
    for (size_t i = 1; i < e.children.size(); i++) {
        const operand item = value_of(*e.children[i], row);
        saw_null |= item.is_null;
        if (!item.is_null && compare(subject, item) == order::equal) return truth::yes;
    }
    return saw_null ? truth::unknown : truth::no;
}

truth between(const expr &e, const csv_field *row) {
    const operand subject = value_of(*e.children[0], row);
    return both(comparison_holds(op_ge, subject, value_of(*e.children[1], row)),
                comparison_holds(op_le, subject, value_of(*e.children[2], row)));
}

// The module's message for an escape error of the last LIKE call.
bool escape_message(rzh_result result, std::string *error) {
    if (result == RZH_OK) return false;
    *error = rzh_thread_message();
    return true;
}

int32_t length_of(std::string_view s) { return static_cast<int32_t>(s.size()); }

rzh_result like_call(const evaluator &eval, expr *e, std::string_view subject, std::string_view pattern,
                     int *matched) {
    const std::string *escape = e->children.size() > 2 ? &e->children[2]->value : nullptr;
    return rzh_like(eval.module, eval.pool, subject.data(), length_of(subject), pattern.data(), length_of(pattern),
                    escape ? escape->data() : nullptr, escape ? length_of(*escape) : 0,
                    e->constant_pattern ? LIKE_MODE_CACHED : LIKE_MODE_TRANSIENT,
                    e->constant_pattern ? &e->like_slot : nullptr, matched);
}

}  // namespace

const expr *evaluator::prepare(expr *e, std::string *error) {
    for (auto &child : e->children)
        if (const expr *bad = prepare(child.get(), error)) return bad;
    if ((e->k == op_like || e->k == op_not_like) && e->constant_pattern) {
        int matched = 0;
        if (escape_message(like_call(*this, e, {}, e->children[1]->value, &matched), error)) return e;
    }
    return nullptr;
}

truth evaluator::holds(expr *e, const csv_field *row, std::string *error) {
    switch (e->k) {
    case op_and: {
        truth answer = truth::yes;
        for (auto &child : e->children)
            if ((answer = both(answer, holds(child.get(), row, error))) == truth::no) break;
        return answer;
    }
    case op_or: {
        truth answer = truth::no;
        for (auto &child : e->children)
            if ((answer = either(answer, holds(child.get(), row, error))) == truth::yes) break;
        return answer;
    }
    case op_not: return negated(holds(e->children[0].get(), row, error));
    case op_like:
    case op_not_like: {
        const std::string_view subject = text_of(*e->children[0], row), pattern = text_of(*e->children[1], row);
        if (is_null(*e->children[0], subject) || is_null(*e->children[1], pattern)) return truth::unknown;
        int matched = 0;
        const rzh_result result = like_call(*this, e, subject, pattern, &matched);
        if (!e->constant_pattern) escape_message(result, error);
        return of((matched == 1) == (e->k == op_like));
    }
    case op_sounds_like: {
        const std::string_view a = text_of(*e->children[0], row), b = text_of(*e->children[1], row);
        if (is_null(*e->children[0], a) || is_null(*e->children[1], b)) return truth::unknown;
        int alike = 0;
        rzh_sounds_like(module, a.data(), length_of(a), b.data(), length_of(b), &alike);
        return of(alike == 1);
    }
    case op_in: return in_list(*e, row);
    case op_not_in: return negated(in_list(*e, row));
    case op_between: return between(*e, row);
    case op_not_between: return negated(between(*e, row));
    case op_is_null: return of(value_of(*e->children[0], row).is_null);
    case op_is_not_null: return of(!value_of(*e->children[0], row).is_null);
    case column:
    case number:
    case text: {
        // A bare value holds when it is not empty and not zero.
        const operand v = value_of(*e, row);
        if (v.is_null) return truth::unknown;
        return of(v.is_number ? v.numeric != 0 : !v.text.empty());
    }
    default:
        return comparison_holds(e->k, value_of(*e->children[0], row), value_of(*e->children[1], row));
    }
}

void evaluator::release(expr *e) {
    for (auto &child : e->children) release(child.get());
    if (e->like_slot) {
        int matched = 0;
        rzh_like(module, pool, "", 0, "", 0, nullptr, 0, LIKE_MODE_RELEASE, &e->like_slot, &matched);
    }
}

}  // namespace cli
