// The values computed from others: the text functions, || and the
// arithmetic (exact, through decimal.h). Each node
// writes what it makes to its own text slot, so the values under it stay
// valid while it reads them; a trimmed or cut text is a view of its
// argument and copies nothing. Lengths and places count characters: the
// code points of the UTF-8 text, a byte that is not part of UTF-8 one.

#include "cli/evaluator.h"

#include "cli/decimal.h"
#include "cli/number.h"
#include "cli/unicode.h"
#include "cli/utf8.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace cli {
namespace {

operand null_value() { return {{}, 0, false, true, true}; }
operand text_result(std::string_view text) { return {text, 0, false, false, true}; }

operand count_result(size_t n, std::string *out) {
    *out = std::to_string(n);
    return {*out, static_cast<double>(n), true, false, true};
}

unicode::mapping mapping_of(kind k) {
    return k == fn_lower ? unicode::mapping::lower : k == fn_upper ? unicode::mapping::upper : unicode::mapping::unaccent;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The blanks (spaces and tabs, as the number rule's) off one end or both.
std::string_view trimmed(std::string_view s, kind k) {
    if (k != fn_rtrim)
        while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    if (k != fn_ltrim)
        while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// The byte where character n (0-based) of text starts, or its size.
size_t byte_of_character(std::string_view text, long long n) {
    size_t at = 0, length = 0;
    for (; n > 0 && at < text.size(); n--, at += length) decode_at(text, at, &length);
    return at;
}

}  // namespace

operand evaluator::row_error(const expr &e, const std::string &what) {
    if (problem_.ok())
        problem_ = status::bad_input(what + " in \"" + e_.source.substr(e.begin, e.end - e.begin) + "\" at column " +
                                     std::to_string(characters_before(e_.source, e.begin) + 1) + " of the expression");
    return null_value();
}

// Argument i of e as a whole number, bounded far beyond any text's length.
evaluator::got evaluator::whole_argument(const expr &e, size_t i, const char *what, const csv_field *row, long long *out) {
    const operand v = value(*e.children[i], row);
    if (v.is_null) return got::null;
    if (!v.is_number || v.numeric != std::floor(v.numeric)) {
        row_error(e, std::string(what) + " is not a whole number: '" + std::string(v.text) + "'");
        return got::error;
    }
    constexpr double bound = 1e15;
    *out = static_cast<long long>(std::clamp(v.numeric, -bound, bound));
    return got::value;
}

// substr(x, start [, count]) as SQL's: the characters from start to
// start + count - 1 (1-based) that x has; a start before 1 still counts
// the places before the first character.
operand evaluator::substring(const expr &e, const csv_field *row) {
    std::string_view text;
    if (!text_value(*e.children[0], row, &text)) return null_value();
    long long start = 0, count = 0;
    const got from = whole_argument(e, 1, "substr()'s start", row, &start);
    if (from != got::value) return null_value();
    const bool counted = e.children.size() > 2;
    if (counted) {
        if (const got n = whole_argument(e, 2, "substr()'s count", row, &count); n != got::value) return null_value();
        if (count < 0) return row_error(e, "substr()'s count is negative: " + std::to_string(count));
    }
    const long long first = std::max(start, 1LL);
    if (counted && start + count <= first) return text_result({});
    const size_t begin = byte_of_character(text, first - 1);
    const size_t end = counted ? byte_of_character(text, start + count - 1) : text.size();
    return text_result(text.substr(begin, end - begin));
}

namespace {

// An integer that a double holds exactly: the common operand, which the
// arithmetic takes in 64 bits, without the decimals' digit strings.
bool small_integer(const operand &v, long long *out) {
    return v.is_number && v.exact && whole_double(v.numeric, out);
}

// The operation on two small integers, when its result is an integer that
// fits; false sends it to the decimals (a fraction, an overflow, a zero divisor).
bool integer_result(kind k, long long a, long long b, long long places, long long *out) {
    switch (k) {
    case op_add: return !__builtin_add_overflow(a, b, out);
    case op_subtract: return !__builtin_sub_overflow(a, b, out);
    case op_multiply: return !__builtin_mul_overflow(a, b, out);
    case op_divide:
        if (b == 0 || a % b != 0) return false;
        *out = a / b;
        return true;
    case op_modulo:
        if (b == 0) return false;
        *out = a % b;
        return true;
    case op_negate: *out = -a; return true;
    case fn_abs: *out = a < 0 ? -a : a; return true;
    case fn_round: *out = a; return places >= 0;
    default: *out = a; return true;     // op_plus
    }
}

decimal_status decimal_result(kind k, const decimal (&x)[2], long long places, decimal *result) {
    switch (k) {
    case op_add: return add(x[0], x[1], result);
    case op_subtract: return subtract(x[0], x[1], result);
    case op_multiply: return multiply(x[0], x[1], result);
    case op_divide: return divide(x[0], x[1], result);
    case op_modulo: return remainder(x[0], x[1], result);
    case op_negate: return subtract({}, x[0], result);
    case fn_abs:
        *result = x[0];
        result->negative = false;
        return decimal_status::ok;
    case fn_round: return round_to(x[0], places, result);
    default: *result = x[0]; return decimal_status::ok;      // op_plus
    }
}

// An integer result as parse_decimal would read its text: exact in a
// double up to exact_digits digits (number.h).
void read_integer(long long integer, operand *answer) {
    constexpr long long exact_bound = [] {
        long long bound = 1;
        for (size_t i = 0; i < exact_digits; i++) bound *= 10;
        return bound;
    }();
    answer->numeric = static_cast<double>(integer);
    answer->exact = integer > -exact_bound && integer < exact_bound;
}

// The result of k on the numbers v in *answer, its text (which
// parse_decimal reads) in *out: small integers in 64 bits, anything else as
// exact decimals. An integer's digits are written into out's first bytes
// and the answer's text is a view of them: out keeps room for any, so a
// row makes no copy.
decimal_status computed_number(kind k, const operand (&v)[2], size_t operands, long long places, std::string *out,
                               operand *answer) {
    long long n[2] = {0, 0}, integer = 0;
    const bool small = small_integer(v[0], &n[0]) && (operands < 2 || small_integer(v[1], &n[1]));
    if (small && integer_result(k, n[0], n[1], places, &integer)) {
        constexpr size_t room = 24;     // a sign and 19 digits
        if (out->size() != room) out->resize(room);
        const char *end = std::to_chars(out->data(), out->data() + room, integer).ptr;
        answer->text = std::string_view(out->data(), static_cast<size_t>(end - out->data()));
        read_integer(integer, answer);
        return decimal_status::ok;
    }
    if (small && k == op_divide && n[1] != 0) {
        integer_quotient(n[0], n[1], out);
    } else {
        decimal x[2], result;
        for (size_t i = 0; i < operands; i++)
            if (const decimal_status read = read_decimal(v[i].text, &x[i]); read != decimal_status::ok) return read;
        if (const decimal_status s = decimal_result(k, x, places, &result); s != decimal_status::ok) return s;
        *out = decimal_text(result);
    }
    answer->text = *out;
    parse_decimal(*out, &answer->numeric, &answer->exact);
    return decimal_status::ok;
}

}  // namespace

// A node of integer form (expr::integer_form) in 64 bits; false when a
// field under it is not a plain whole number, or a step leaves 64 bits or
// divides by zero: the general path then answers, with its NULLs and errors.
bool evaluator::integer_of(const expr &e, const csv_field *row, long long *out) {
    if (e.k == column) return plain_integer(row[e.column_index].text, out);
    if (e.k == number) {
        *out = e.integer;
        return true;
    }
    if (e.k == fn_length) {
        std::string_view text;
        if (!text_value(*e.children[0], row, &text)) return false;
        *out = static_cast<long long>(characters_before(text, text.size()));
        return true;
    }
    long long n[2] = {0, 0};
    for (size_t i = 0; i < e.children.size(); i++)
        if (!integer_of(*e.children[i], row, &n[i])) return false;
    return integer_result(e.k, n[0], n[1], 0, out);
}

// + - * / %, a sign, abs() and round(): NULL when an operand is; a field
// that is not a number, a division by zero or a result beyond the
// digits' limit is an error naming the row.
operand evaluator::arithmetic(const expr &e, const csv_field *row) {
    const size_t operands = e.k == fn_round ? 1 : e.children.size();
    operand v[2] = {};
    for (size_t i = 0; i < operands; i++) {
        v[i] = value(*e.children[i], row);
        if (v[i].is_null) return null_value();
        if (!v[i].is_number) return row_error(e, "arithmetic on a text that is not a number: '" + std::string(v[i].text) + "'");
    }
    long long places = 0;
    if (e.k == fn_round && e.children.size() > 1)
        if (whole_argument(e, 1, "round()'s places", row, &places) != got::value) return null_value();
    std::string &out = texts_[static_cast<size_t>(e.text_slot)];
    operand answer{{}, 0, true, false, true};
    if (const decimal_status s = computed_number(e.k, v, operands, places, &out, &answer); s != decimal_status::ok)
        return row_error(e, decimal_message(s));
    return answer;
}

operand evaluator::computed_value(const expr &e, const csv_field *row) {
    std::string &out = texts_[static_cast<size_t>(e.text_slot)];
    switch (e.k) {
    case fn_coalesce:
        for (const auto &child : e.children)
            if (const operand v = value(*child, row); !v.is_null) return v;
        return null_value();
    case op_concat:
        out.clear();
        for (const auto &child : e.children) {
            std::string_view part;
            if (!text_value(*child, row, &part)) return null_value();
            out.append(part);
        }
        return text_result(out);
    case fn_substr: return substring(e, row);
    case op_add:
    case op_subtract:
    case op_multiply:
    case op_divide:
    case op_modulo:
    case op_negate:
    case op_plus:
    case fn_abs:
    case fn_round: return arithmetic(e, row);
    default: break;
    }
    std::string_view argument;
    if (!text_value(*e.children[0], row, &argument)) return null_value();
    switch (e.k) {
    case fn_length: return count_result(characters_before(argument, argument.size()), &out);
    case fn_trim:
    case fn_ltrim:
    case fn_rtrim: return text_result(trimmed(argument, e.k));
    default:
        unicode::map(mapping_of(e.k), argument, &out);
        return text_result(out);
    }
}

}  // namespace cli
