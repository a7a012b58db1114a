#include "cli/binder.h"

#include "cli/number.h"
#include "cli/parser.h"
#include "cli/unicode.h"
#include "cli/utf8.h"

namespace cli {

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
    return -1;
}

namespace {

bool is_value(kind k) { return k == column || k == number || k == text || is_computed(k); }

// What a computed value is made from first, through any around it.
const expr &innermost(const expr &e) { return is_computed(e.k) ? innermost(*e.children[0]) : e; }

// A column, or a value computed from one.
bool reads_a_column(const expr &e) {
    if (e.k == column) return true;
    if (!is_computed(e.k)) return false;
    for (const auto &child : e.children)
        if (reads_a_column(*child)) return true;
    return false;
}

// Whether a value can be an empty text: a field cannot (an empty one is
// NULL), nor a case mapping of one; trimming, cutting and joining can.
bool can_be_empty(const expr &e) {
    switch (e.k) {
    case text: return e.value.empty();
    case fn_trim:
    case fn_ltrim:
    case fn_rtrim:
    case fn_substr: return true;
    case fn_coalesce:
    case op_concat:
        for (const auto &child : e.children)
            if (can_be_empty(*child)) return true;
        return false;
    default: return false;
    }
}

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

}  // namespace

std::string did_you_mean(const std::vector<std::string> &header, const std::string &name) {
    for (const std::string &h : header)
        if (!loose(h).empty() && loose(h) == loose(name)) return " (did you mean \"" + h + "\"?)";
    return "";
}

namespace {

struct span {
    size_t begin, end;
};

// The words of source: its runs of name characters (digits included).
std::vector<span> words_of(const std::string &source) {
    std::vector<span> words;
    size_t length = 0;
    for (size_t i = 0; i < source.size(); i += length) {
        const bool in_name = is_name_character(decode_at(source, i, &length), false);
        if (!in_name) continue;
        if (words.empty() || words.back().end != i) words.push_back({i, i});
        words.back().end = i + length;
    }
    return words;
}

bool is_joiner(char c) { return c == ' ' || c == '\t' || c == '-' || c == '.' || c == '/'; }

// Whether only joiners stand between two words.
bool joined(const std::string &source, span left, span right) {
    for (size_t i = left.end; i < right.begin; i++)
        if (!is_joiner(source[i])) return false;
    return true;
}

std::string quoted_name(const std::string &name) {
    std::string out = "\"";
    for (const char c : name) out += c == '"' ? "\"\"" : std::string(1, c);
    return out + "\"";
}

}  // namespace

std::vector<std::string> joined_words(const std::string &source, size_t at) {
    constexpr size_t reach = 6;         // words on either side looked at
    const std::vector<span> words = words_of(source);
    size_t k = 0;                       // the word at at, or the last one before it
    while (k + 1 < words.size() && words[k + 1].begin <= at) k++;
    if (words.empty() || words[k].begin > at) return {};
    const bool between = at >= words[k].end;
    if (between && (k + 1 == words.size() || !joined(source, words[k], words[k + 1]))) return {};
    size_t first = k, last = k;
    while (first > 0 && k - first < reach && joined(source, words[first - 1], words[first])) first--;
    while (last + 1 < words.size() && last - k < reach && joined(source, words[last], words[last + 1])) last++;
    std::vector<std::string> runs;
    for (size_t length = last - first + 1; length >= 2; length--)
        for (size_t i = first; i + length - 1 <= last; i++)
            if (i <= k && k <= i + length - 1) runs.push_back(source.substr(words[i].begin, words[i + length - 1].end - words[i].begin));
    return runs;
}

std::string quoting_hint(const std::vector<std::string> &header, const std::vector<std::string> &words) {
    std::vector<std::string> loose_words;
    for (const std::string &w : words) loose_words.push_back(loose(w));
    // The first (longest) run named exactly, else the first named loosely.
    size_t exact = words.size(), loosely = words.size();
    const std::string *exact_name = nullptr, *loose_name = nullptr;
    for (const std::string &h : header) {
        const std::string loose_h = loose(h);
        for (size_t i = 0; i < exact; i++) {
            if (h == words[i]) {
                exact = i;
                exact_name = &h;
            } else if (i < loosely && !loose_h.empty() && loose_h == loose_words[i]) {
                loosely = i;
                loose_name = &h;
            }
        }
    }
    if (exact_name) return " (the column " + *exact_name + " goes in double quotes: " + quoted_name(*exact_name) + ")";
    if (!loose_name) return "";
    return " (did you mean the column " + *loose_name + "? It goes in double quotes: " + quoted_name(*loose_name) + ")";
}

namespace {

std::string unknown_column(const expr &e, const std::vector<std::string> &header, const std::string &source) {
    std::string message = "unknown column '" + e.value + "' " + column_at(source, e.begin) + "; the columns are: " +
                          column_list(header);
    if (const std::string hint = did_you_mean(header, e.value); !hint.empty()) return message + hint;
    // last-name, date/of: a column's name read as arithmetic on its words.
    if (const std::string hint = quoting_hint(header, joined_words(source, e.begin)); !hint.empty()) return message + hint;
    if (e.quoted_name) message += " (a string constant takes single quotes: '" + e.value + "')";
    return message;
}

// A condition with no column in it gives the same answer on every row:
// almost always a column name written as a constant.
std::string constants_only(const expr &e, const std::vector<std::string> &header, const std::string &source) {
    const std::string text = source.substr(e.begin, e.end - e.begin);
    const std::string message = "\"" + text + "\" " + column_at(source, e.begin) +
                                " compares constants only, so it is the same for every row";
    if (is_computed(e.children[0]->k)) return message;
    for (const auto &child : e.children) {
        const expr &value = innermost(*child);
        if (value.k != column && find_column(header, value.value) >= 0)
            return message + "; to name the column " + value.value + ", write \"" + value.value + "\"";
    }
    return message + "; a column name goes in double quotes when it is not a plain word: \"" +
           innermost(*e.children[0]).value + "\"";
}

bool is_empty_text(const expr &e) { return e.k == text && e.value.empty(); }

// x = '', x IN ('', ...) and x LIKE '': an empty text that no field can
// be, since an empty field is NULL (trim(x) = '' can hold).
bool compares_with_empty_text(const expr &e) {
    if (e.children.empty()) return false;
    const expr &subject = *e.children[0];
    switch (e.k) {
    case op_eq:
        return (is_empty_text(subject) && !can_be_empty(*e.children[1])) ||
               (is_empty_text(*e.children[1]) && !can_be_empty(subject));
    case op_like: return is_empty_text(*e.children[1]) && !can_be_empty(subject);
    case op_in:
        for (size_t i = 1; i < e.children.size(); i++)
            if (is_empty_text(*e.children[i]) && !can_be_empty(subject)) return true;
        return false;
    default: return false;
    }
}

bool has_column(const expr &e) {
    for (const auto &child : e.children)
        if (reads_a_column(*child)) return true;
    return false;
}

}  // namespace

namespace {

struct binding {
    const std::vector<std::string> &header;
    const std::string &source;
    int like_slots = 0, text_slots = 0;

    // x = '' holds for no row, since an empty field is NULL.
    std::string empty_text_message(const expr &e) const {
        std::string message(1, '"');
        message.append(source, e.begin, e.end - e.begin);
        message += "\" ";
        message += column_at(source, e.begin);
        message += " holds for no row: an empty field is NULL, which equals nothing; write X IS NULL";
        return message;
    }

    // The functions and ILIKE need the Unicode library; a build without
    // it says so at the first one.
    status needs_unicode(const expr &e) const {
        if (!uses_unicode(e.k) || unicode::available()) return {};
        const std::string what = is_computed(e.k) ? std::string(function_name(e.k)) + "()" : "ILIKE";
        return status::bad_input(what + " " + column_at(source, e.begin) + " is not available: " + unicode::missing());
    }

    // ILIKE's constant pattern and escape, case-folded once here.
    void fold_constants(expr *e) const {
        if (e->constant_pattern) unicode::map(unicode::mapping::fold, e->children[1]->value, &e->folded_pattern);
        if (e->children.size() > 2) unicode::map(unicode::mapping::fold, e->children[2]->value, &e->folded_escape);
    }

    // expr::integer_form, from the children's.
    static void mark_integer_form(expr *e) {
        const auto all_children = [e] {
            for (const auto &child : e->children)
                if (!child->integer_form) return false;
            return !e->children.empty();
        };
        switch (e->k) {
        case column: e->integer_form = true; break;
        case number: e->integer_form = e->exact && whole_double(e->numeric, &e->integer); break;
        case fn_length: e->integer_form = true; break;      // of any text
        case op_add: case op_subtract: case op_multiply: case op_modulo: case op_negate: case op_plus: case fn_abs:
        case op_eq: case op_ne: case op_lt: case op_gt: case op_le: case op_ge:
            e->integer_form = all_children();
            break;
        default: break;
        }
    }

    status bind(expr *e) {
        if (is_computed(e->k) || is_ilike(e->k)) {
            if (status s = needs_unicode(*e); !s.ok()) return s;
            e->text_slot = text_slots;
            text_slots += is_ilike(e->k) ? 2 : 1;
        }
        if (is_ilike(e->k)) fold_constants(e);
        if (e->k == column) {
            e->column_index = find_column(header, e->value);
            if (e->column_index < 0) return status::bad_input(unknown_column(*e, header, source));
            mark_integer_form(e);
            return {};
        }
        for (auto &child : e->children)
            if (status s = bind(child.get()); !s.ok()) return s;
        mark_integer_form(e);
        if (is_computed(e->k)) {
            e->computed = true;
            return {};
        }
        for (const auto &child : e->children) e->computed |= is_computed(child->k);
        e->computed |= is_ilike(e->k);
        const bool predicate = !is_value(e->k) && e->k != op_and && e->k != op_or && e->k != op_not;
        if (predicate && !has_column(*e)) return status::bad_input(constants_only(*e, header, source));
        if (compares_with_empty_text(*e)) return status::bad_input(empty_text_message(*e));
        if (is_like(e->k) && e->constant_pattern) e->like_slot = like_slots++;
        return {};
    }
};

}  // namespace

status bind_to_header(expression *e, const std::vector<std::string> &header) {
    binding b{header, e->source};
    const status s = b.bind(e->root.get());
    e->like_slots = b.like_slots;
    e->text_slots = b.text_slots;
    e->computed = b.text_slots > 0;     // every computed node is, or sits on, a function or ILIKE
    return s;
}

}  // namespace cli
