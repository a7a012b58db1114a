#include "cli/options.h"

#include "cli/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace cli {
namespace {

// How the user wrote the option getopt stopped at.
std::string given_option(char **argv, const option *long_options) {
    if (optopt > 0 && optopt < 256 && std::string(argv[optind - 1]).rfind("--", 0) != 0)
        return std::string("-") + static_cast<char>(optopt);
    // Codes from 256 up belong to options without a short letter, so the full name comes from the
    // table: an abbreviated --enc without its value is reported as --encoding.
    for (const option *o = long_options; optopt >= 256 && o->name; o++)
        if (o->val == optopt) return std::string("--") + o->name;
    // What remains is a long option that is unknown or shares a short letter's code. The word is
    // quoted as typed, without its value: --foo=1 gives --foo.
    const std::string word = argv[optind - 1];
    return word.substr(0, word.find('='));
}

status refuse(const option_set &set, int c, char **argv) {
    const std::string given = given_option(argv, set.long_options);
    const std::string command = set.command;
    if (c == ':') return status::bad_input(command + ": " + given + " needs a value (see " + command + " --help)");
    if (given == "--module")
        return status::bad_input(command + ": give --module before the command: ruraziz-host --module PATH " +
                                 command + " ...");
    return status::bad_input(command + ": unknown option '" + given + "' (see " + command + " --help)");
}

}  // namespace

status scan_options(const option_set &set, const std::vector<std::string> &args,
                    const std::function<status(int)> &take, std::vector<std::string> *operands,
                    const bool *done) {
    // getopt_long wants writable char pointers and reorders them, so it works on copies. optarg
    // points into these copies, which die on return: take must copy any value it keeps.
    std::vector<std::string> copies(args);
    std::vector<char *> argv{const_cast<char *>(set.command)};
    for (std::string &a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size() - 1);
    // The leading colon makes getopt return ':' for a missing value instead of '?', which is how
    // refuse tells the two apart.
    const std::string short_options = std::string(":") + set.short_options;
    optind = 0;                         // a fresh scan
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv.data(), short_options.c_str(), set.long_options, nullptr)) != -1;) {
        if (c == ':' || c == '?') return refuse(set, c, argv.data());
        // done is looked at after each option taken, so options after --help are not examined,
        // while a bad one before it is still refused. Either exit leaves *operands unchanged.
        if (status s = take(c); !s.ok() || (done && *done)) return s;
    }
    // getopt_long has by now moved the operands behind the options, so they run from optind to the
    // end in their given order.
    operands->assign(argv.begin() + optind, argv.begin() + argc);
    return {};
}

namespace {

// Numbering starts above any char value, so these codes cannot collide with a short letter;
// given_option relies on the same boundary.
enum long_only : int { opt_no_header = 256, opt_allow_ragged, opt_columns, opt_encoding, opt_json, opt_union };

const option filter_long_options[] = {
    {"where", required_argument, nullptr, 'w'},     {"delimiter", required_argument, nullptr, 'd'},
    {"tsv", no_argument, nullptr, 't'},             {"no-header", no_argument, nullptr, opt_no_header},
    {"allow-ragged", no_argument, nullptr, opt_allow_ragged},
    {"count", no_argument, nullptr, 'c'},           {"columns", required_argument, nullptr, opt_columns},
    {"output", required_argument, nullptr, 'o'},    {"jobs", required_argument, nullptr, 'j'},
    {"encoding", required_argument, nullptr, opt_encoding},
    {"invert", no_argument, nullptr, 'v'},          {"json", no_argument, nullptr, opt_json},          {"exclude", required_argument, nullptr, 'x'},
    {"union", no_argument, nullptr, opt_union},     {"limit", required_argument, nullptr, 'n'},
    {"help", no_argument, nullptr, 'h'},            {nullptr, 0, nullptr, 0},
};

bool parse_delimiter(const char *text, char *out) {
    if (std::strcmp(text, "\\t") == 0 || same_letters(text, "tab")) text = "\t";
    // The length is in bytes: an empty text is refused, and so is a character such as é, which
    // takes two bytes in UTF-8. *out is written only on success.
    if (std::strlen(text) != 1 || text[0] == '"' || text[0] == '\n' || text[0] == '\r') return false;
    *out = text[0];
    return true;
}

bool parse_jobs(const char *text, long *out) {
    char *end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    // errno catches a number too large for long, end == text a text without digits, and *end
    // trailing characters as in 4x.
    if (errno || end == text || *end || n < 0 || n > max_jobs) return false;
    *out = n;
    return true;
}

bool parse_limit(const char *text, long long *out) {
    char *end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text, &end, 10);
    if (errno || *text < '0' || *text > '9' || *end) return false;     // digits only: no sign, no blank
    *out = n;
    return true;
}

status take_option(int c, filter_options *o, bool *have_where) {
    switch (c) {
    case 'w':
        if (*have_where) return status::bad_input("filter: --where given twice; join the conditions with AND");
        o->where = optarg;
        *have_where = true;
        break;
    case 'd':
        o->format.tsv = false;
        if (!parse_delimiter(optarg, &o->format.delimiter))
            return status::bad_input(
                "filter: --delimiter takes one byte other than a quote or a line break (\\t for a tab), not '" +
                std::string(optarg) + "'");
        break;
    case 't': o->format = {'\t', true}; break;
    case opt_no_header: o->header = false; break;
    case opt_allow_ragged: o->allow_ragged = true; break;
    case 'c': o->count_only = true; break;
    case opt_columns: o->columns = optarg; o->have_columns = true; break;
    case 'x': o->excluded = optarg; o->have_excluded = true; break;
    case 'v': o->invert = true; break;
    case opt_json: o->json = true; break;
    case opt_union: o->unite = true; break;
    case 'o':
        if (!*optarg) return status::bad_input("filter: --output needs a file name (- for standard output)");
        o->output = optarg;
        break;
    case opt_encoding:
        if (!*optarg) return status::bad_input("filter: --encoding takes the name of an encoding (iconv -l lists them), not ''");
        o->encoding = optarg;
        break;
    case 'j':
        if (!parse_jobs(optarg, &o->jobs))
            return status::bad_input("filter: --jobs takes a number from 0 (one per core) to " + std::to_string(max_jobs) +
                                     ", not '" + std::string(optarg) + "'");
        break;
    case 'n':
        if (!parse_limit(optarg, &o->limit))
            return status::bad_input("filter: --limit takes a number of rows, 0 or more, not '" + std::string(optarg) + "'");
        break;
    default: o->help = true; break;     // 'h'
    }
    return {};
}

}  // namespace

status read_filter_options(const std::vector<std::string> &args, filter_options *o) {
    std::vector<std::string> &files = o->files;
    bool have_where = false;
    const option_set set{"filter", "w:d:tco:j:vx:n:h", filter_long_options};
    const auto take = [o, &have_where](int c) { return take_option(c, o, &have_where); };
    if (status s = scan_options(set, args, take, &files, &o->help); !s.ok() || o->help) return s;
    if (std::count_if(files.begin(), files.end(), [](const std::string &f) { return f == "-"; }) > 1)
        return status::bad_input("filter: standard input (-) given more than once");
    if (!have_where) return status::bad_input("filter: --where EXPR is required (see filter --help)");
    if (o->have_columns && o->have_excluded)
        return status::bad_input("filter: give --columns or --exclude, not both (see filter --help)");
    if (o->unite && !o->header) return status::bad_input("filter: --union matches columns by their names: not with --no-header");
    if (o->unite && o->allow_ragged)
        return status::bad_input("filter: --union places each field by its file's header: not with --allow-ragged");
    if (o->unite && std::find(files.begin() + (files.empty() ? 0 : 1), files.end(), "-") != files.end())
        return status::bad_input("filter: --union reads every file's header before the first row: standard input (-) "
                                 "can only be the first file");
    return {};
}

}  // namespace cli
