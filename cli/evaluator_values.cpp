// The values computed from others: the text functions and ||. Each node
// writes what it makes to its own text slot, so the values under it stay
// valid while it reads them; a trimmed or cut text is a view of its
// argument and copies nothing. Lengths and places count characters: the
// code points of the UTF-8 text, a byte that is not part of UTF-8 one.

#include "cli/evaluator.h"

#include "cli/unicode.h"
#include "cli/utf8.h"

#include <algorithm>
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
evaluator::got evaluator::whole_argument(const expr &e, size_t i, const csv_field *row, long long *out) {
    const operand v = value(*e.children[i], row);
    if (v.is_null) return got::null;
    const char *what = i == 1 ? "start" : "count";
    if (!v.is_number || v.numeric != std::floor(v.numeric)) {
        row_error(e, std::string("substr()'s ") + what + " is not a whole number: '" + std::string(v.text) + "'");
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
    const got from = whole_argument(e, 1, row, &start);
    if (from != got::value) return null_value();
    const bool counted = e.children.size() > 2;
    if (counted) {
        if (const got n = whole_argument(e, 2, row, &count); n != got::value) return null_value();
        if (count < 0) return row_error(e, "substr()'s count is negative: " + std::to_string(count));
    }
    const long long first = std::max(start, 1LL);
    if (counted && start + count <= first) return text_result({});
    const size_t begin = byte_of_character(text, first - 1);
    const size_t end = counted ? byte_of_character(text, start + count - 1) : text.size();
    return text_result(text.substr(begin, end - begin));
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
