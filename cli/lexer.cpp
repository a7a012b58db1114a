#include "cli/lexer.h"

#include "cli/number.h"
#include "cli/utf8.h"

#include <cstring>

namespace cli {
namespace {

const char *const keywords[] = {"AND", "OR", "NOT", "LIKE", "ILIKE", "ESCAPE", "IS", "NULL", "IN", "BETWEEN"};

struct symbol_row {
    const char *text;
    kind op;                            // comparison it stands for, or 0
};

// Longest first, so "<=" is taken before "<".
const symbol_row symbols[] = {
    {"<=", op_le}, {">=", op_ge}, {"<>", op_ne}, {"!=", op_ne}, {"=*", op_sounds_like}, {"!~", op_not_regex},
    {"=", op_eq},  {"<", op_lt},  {">", op_gt},  {"~", op_regex}, {"||", kind{}}, {"(", kind{}},  {")", kind{}}, {",", kind{}},
    {"-", kind{}}, {"+", kind{}}, {"*", kind{}}, {"/", kind{}}, {"%", kind{}},     // arithmetic, and signs
};

// Operators of other languages, with what to write instead.
struct mistake_row {
    const char *text;
    const char *advice;
};

const mistake_row mistakes[] = {
    {"==", "'==' is not an operator: compare with ="},
    {"=~", "'=~' is not an operator: match a regular expression with ~"},
    {"&&", "'&&' is not an operator: join conditions with AND"},
    {"!", "'!' is not an operator: negate with NOT"},
    {"--", "'--' would start a comment in SQL, and an expression has none (two signs: - -5)"},
    {"**", "'**' is not an operator: an expression has no powers"},
    {"\"", "unterminated quoted column name"},
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The span is empty: begin and end both mark where the trouble starts.
token bad(const std::string &why, size_t at) { return {token_kind::bad, why, at, at}; }

}  // namespace

// A quoted text from start (a ' or "), a doubled quote standing for one.
token lexer::quoted(size_t start, token_kind kind, const char *unterminated) {
    const char quote = src_[start];
    std::string value;
    size_t i = start + 1;
    for (;;) {
        const size_t close = src_.find(quote, i);
        if (close == std::string::npos) return bad(unterminated, start);
        value.append(src_, i, close - i);
        // In 'it''s' the first piece is it, the doubled quote adds one ', and the scan goes on to
        // s and the closing quote.
        if (close + 1 < src_.size() && src_[close + 1] == quote) {
            value += quote;
            i = close + 2;
            continue;
        }
        i = close + 1;
        break;
    }
    // An empty string constant '' is a value and passes; an empty name is refused.
    if (kind == token_kind::quoted_name && value.empty()) return bad("empty quoted column name", start);
    pos_ = i;
    return {kind, value, start, i};
}

// Returns the end of the name characters from at, or at itself when there are none. first applies
// to the first character only.
size_t lexer::name_end(size_t at, bool first) const {
    while (at < src_.size()) {
        size_t length = 0;
        if (!is_name_character(decode_at(src_, at, &length), first)) break;
        at += length;
        first = false;
    }
    return at;
}

token lexer::number_at(size_t start) {
    size_t end = start;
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
            return bad("bad number '" + word + "': numbers are decimal", start);
        return bad("bad number '" + word + "' (a column whose name starts with a digit goes in double quotes: \"" +
                       word + "\")", start);
    }
    if (!parse_decimal(word, &value)) return bad("bad number '" + word + "'", start);
    pos_ = end;
    return {token_kind::number, word, start, end};
}

token lexer::word(size_t start) {
    pos_ = name_end(start, true);
    std::string text = src_.substr(start, pos_ - start);
    for (const char *k : keywords)
        if (same_letters(text, k)) return {token_kind::keyword, k, start, pos_};
    // Names keep the spelling of the source, while a keyword takes the table's.
    return {token_kind::name, text, start, pos_};
}

token lexer::symbol(size_t start) {
    for (const mistake_row &m : mistakes) {
        const size_t n = std::strlen(m.text);
        const bool not_symbol = src_.compare(start, 2, "!=") == 0 || src_.compare(start, 2, "!~") == 0;
        if (src_.compare(start, n, m.text) == 0 && !not_symbol) return bad(m.advice, start);
    }
    for (const symbol_row &s : symbols) {
        const size_t n = std::strlen(s.text);
        if (src_.compare(start, n, s.text) == 0) {
            pos_ = start + n;
            return {token_kind::symbol, s.text, start, start + n, s.op};
        }
    }
    size_t length = 0;
    decode_at(src_, start, &length);
    return bad("unexpected character '" + src_.substr(start, length) + "'", start);
}

token lexer::next() {
    while (pos_ < src_.size() && is_space(src_[pos_])) pos_++;
    const size_t start = pos_;
    if (pos_ >= src_.size()) return {token_kind::end, "", start, start};
    const char c = src_[pos_];
    if (c == '\'') return quoted(start, token_kind::string, "unterminated string constant");
    if (c == '"' && src_.find('"', start + 1) != std::string::npos)
        return quoted(start, token_kind::quoted_name, "unterminated quoted column name");
    const char after = pos_ + 1 < src_.size() ? src_[pos_ + 1] : 0;
    if (is_digit(c) || (c == '.' && is_digit(after))) return number_at(start);
    size_t length = 0;
    if (is_name_character(decode_at(src_, start, &length), true)) return word(start);
    return symbol(start);
}

}  // namespace cli
