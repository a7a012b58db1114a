#include "cli/regex.h"

#ifdef RURAZIZ_HAVE_RE2
#include <re2/re2.h>
#endif

namespace cli::regex {

// The flags as PostgreSQL's regexp_like() and DuckDB's regexp_matches()
// spell them; RE2 has no expanded syntax (x), and a search stops at its
// first match, so there is nothing for g to do.
namespace {
struct flag_row {
    char letter;
    bool options::*field;
    bool value;
};
constexpr flag_row flag_rows[] = {
    {'i', &options::case_insensitive, true},  {'c', &options::case_insensitive, false},
    {'n', &options::newline_sensitive, true}, {'m', &options::newline_sensitive, true},
    {'s', &options::newline_sensitive, false},
};
}  // namespace

bool read_flags(std::string_view flags, options *out, compile_error *error) {
    for (size_t i = 0; i < flags.size(); i++) {
        const flag_row *row = nullptr;
        for (const flag_row &r : flag_rows)
            if (r.letter == flags[i]) row = &r;
        if (!row) {
            *error = {"unknown flag '" + std::string(1, flags[i]) + "' (the flags are i, c, n, m and s)", i};
            return false;
        }
        out->*row->field = row->value;
    }
    return true;
}

#ifdef RURAZIZ_HAVE_RE2

class pattern {
public:
    pattern(std::string_view text, const RE2::Options &o) : re(text, o) {}
    RE2 re;
};

namespace {

// RE2 names the part of the pattern that is wrong; its first place there,
// else the pattern's start (or its end, for a trailing backslash).
size_t error_offset(const RE2 &re, std::string_view text) {
    if (re.error_code() == RE2::ErrorTrailingBackslash) return text.empty() ? 0 : text.size() - 1;
    const std::string &arg = re.error_arg();
    const size_t at = arg.empty() || arg.size() == text.size() ? std::string_view::npos : text.find(arg);
    return at == std::string_view::npos ? 0 : at;
}

}  // namespace

bool available() { return true; }
const char *missing() { return ""; }
std::string library_version() { return "RE2"; }

std::shared_ptr<const pattern> compile(std::string_view text, const options &how, compile_error *error) {
    RE2::Options o;
    o.set_log_errors(false);            // the tool reports the error its own way
    o.set_case_sensitive(!how.case_insensitive);
    o.set_dot_nl(!how.newline_sensitive);
    o.set_never_capture(true);          // a search only asks whether
    const std::string multi_line = how.newline_sensitive ? "(?m)" : "";
    auto p = std::make_shared<pattern>(multi_line + std::string(text), o);
    if (p->re.ok()) return p;
    // The message without RE2's copy of the part it names ("missing ): a(b").
    std::string message = p->re.error();
    if (const size_t colon = message.find(": "); colon != std::string::npos) message.resize(colon);
    *error = {message, error_offset(p->re, text)};
    return nullptr;
}

bool search(const pattern &p, std::string_view text) {
    return p.re.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED, nullptr, 0);
}

#else

class pattern {};

bool available() { return false; }
const char *missing() { return "this ruraziz-host was built without RE2 (Debian: libre2-dev)"; }
std::string library_version() { return "none: no ~, !~ or regexp_like() (built without libre2-dev)"; }

std::shared_ptr<const pattern> compile(std::string_view, const options &, compile_error *error) {
    *error = {missing(), 0};
    return nullptr;
}

bool search(const pattern &, std::string_view) { return false; }

#endif

}  // namespace cli::regex
