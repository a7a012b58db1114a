// ruraziz-host: a command-line host that loads ruraziz.so through the
// host runtime and puts its entry points to work on CSV data.

#include "cli/expression.h"
#include "cli/filter.h"
#include "cli/input_decode.h"
#include "cli/unicode.h"
#include "cli/install_layout.h"
#include "cli/options.h"
#include "cli/os.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using cli::bad_input;
using cli::exit_bad_input;
using cli::exit_failure;

const char usage[] =
    "NAME\n"
    "    ruraziz-host - WHERE processing with the ruraziz module\n"
    "\n"
    "SYNOPSIS\n"
    "    ruraziz-host [--module PATH] COMMAND [ARGS]\n"
    "\n"
    "COMMANDS\n"
    "    filter --where EXPR [FILE]   write the CSV rows of FILE (or standard input)\n"
    "                                 for which EXPR holds; with no FILE and a\n"
    "                                 terminal on standard input, the bundled sample\n"
    "                                 of people; filter --help lists its options\n"
    "    list EXPR                    list EXPR as the host's WHERE clause messages\n"
    "    dump EXPR                    print EXPR's parsed tree as a sideways diagram\n"
    "    like [--escape C] PATTERN SUBJECT...\n"
    "                                 1 or 0 for each SUBJECT LIKE PATTERN\n"
    "    sounds-like TEXT TEXT        1 when the two texts sound alike, else 0\n"
    "\n"
    "EXPRESSIONS\n"
    "    Columns (plain names, or \"any name\" in double quotes), 'string constants'\n"
    "    (a quote doubled inside), numbers; the comparisons = <> != < > <= >=,\n"
    "    compared as numbers when both sides are decimal numbers, else as texts;\n"
    "    X LIKE 'pattern' [ESCAPE 'c'] and X NOT LIKE ..., where % stands for any\n"
    "    run of characters and _ for one; X =* Y, sounds-like; X [NOT] IN (a, b);\n"
    "    X [NOT] BETWEEN a AND b; X IS [NOT] NULL (an empty field is NULL); AND,\n"
    "    OR, NOT and parentheses. Keywords are case-insensitive.\n"
    "\n"
    "OPTIONS\n"
    "    --module PATH   the module to load (default: ruraziz.so, on Windows\n"
    "                    ruraziz.dll, beside this program, else the installed one)\n"
    "    -h, --help      this text; COMMAND --help for one command\n"
    "    --version       the version\n"
    "\n"
    "OUTPUT\n"
    "    Every line written ends in \\n (LF) alone, on Windows too, so the output\n"
    "    is the same bytes on every platform. Input lines may end in LF or CRLF.\n"
    "\n"
    "EXIT STATUS\n"
    "    0 done, 1 input or output failed, 2 bad input (expression, CSV, arguments).\n"
    "\n"
    "EXAMPLE\n"
    "    ruraziz-host filter --where \"last =* 'Smith' or city like 'San%'\"\n";

struct command_help {
    const char *name;
    const char *text;
};

const command_help command_helps[] = {
    {"filter", cli::filter_help},
    {"list", "usage: ruraziz-host list EXPR\n"
             "Lists EXPR as the host's messages: a heading with the number of lines, then\n"
             "the first condition of the top-level AND after \"WHERE\" and each further one\n"
             "after \"  and\"; a long condition goes on over lines headed with blanks.\n"},
    {"dump", "usage: ruraziz-host dump EXPR\nPrints EXPR's parsed tree as a sideways diagram.\n"},
    {"like", "usage: ruraziz-host like [--escape C] [--] PATTERN SUBJECT...\n"
             "Prints 1 or 0 for each SUBJECT, one per line: whether it matches PATTERN.\n"},
    {"sounds-like", "usage: ruraziz-host sounds-like TEXT TEXT\n"
                    "Prints 1 when the two texts sound alike (same SOUNDEX start), else 0.\n"},
};

// The arguments after a leading "--", which ends the options.
std::vector<std::string> operands(const std::vector<std::string> &args) {
    if (!args.empty() && args[0] == "--") return {args.begin() + 1, args.end()};
    return args;
}

int report_no_memory() {
    std::fprintf(stderr, "ruraziz-host: out of memory\n");
    return exit_failure;
}

int32_t length_of(const std::string &s) { return static_cast<int32_t>(s.size()); }

void print_line(void *, const char *text, size_t length) {
    std::printf("%.*s\n", static_cast<int>(length), text);
}

int run_list(const rzh_module *module, const std::vector<std::string> &given) {
    const std::vector<std::string> args = operands(given);
    if (args.size() != 1) return bad_input("list: give one EXPR (see list --help)");
    auto root = cli::parse_or_report(args[0]);
    if (!root) return exit_bad_input;
    const std::vector<std::string> conditions = cli::conditions(*root, args[0]);
    std::vector<const char *> texts;
    for (const std::string &c : conditions) texts.push_back(c.c_str());
    const rzh_result result = rzh_list_where(module, texts.data(), texts.size(), print_line, nullptr);
    if (result != RZH_OK) {
        std::fprintf(stderr, "ruraziz-host: the listing failed: %s\n", rzh_thread_message());
        return exit_failure;
    }
    return 0;
}

int run_dump(const rzh_module *module, const std::vector<std::string> &given) {
    const std::vector<std::string> args = operands(given);
    if (args.size() != 1) return bad_input("dump: give one EXPR (see dump --help)");
    auto root = cli::parse_or_report(args[0]);
    if (!root) return exit_bad_input;
    const cli::pool_holder pool;
    rzh_tree *made = nullptr;
    const rzh_result created = rzh_tree_create(&made);
    std::unique_ptr<rzh_tree, void (*)(rzh_tree *)> tree(made, rzh_tree_destroy);
    if (!pool.pool || created != RZH_OK) return report_no_memory();
    const rzh_result result =
        rzh_dump_tree(module, pool.pool, tree.get(), cli::to_tree(*root, tree.get()), print_line, nullptr);
    return result == RZH_OK ? 0 : report_no_memory();
}

const option like_options[] = {
    {"escape", required_argument, nullptr, 'e'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

int run_like(const rzh_module *module, const std::vector<std::string> &given) {
    std::vector<std::string> args;
    const std::string *escape = nullptr;
    std::string escape_text;
    const auto take = [&](int) {
        escape_text = optarg;
        escape = &escape_text;
        return -1;
    };
    if (const int status = cli::scan_options({"like", "e:", like_options}, given, take, &args); status >= 0)
        return status;
    if (args.size() < 2) return bad_input("like: give a PATTERN and at least one SUBJECT (see like --help)");
    const std::string &pattern = args[0];
    const cli::pool_holder pool;        // destroying it frees the slot's pattern too
    if (!pool.pool) return report_no_memory();
    void *slot = nullptr;
    std::string answers;
    for (size_t i = 1; i < args.size(); i++) {
        int matched = 0;
        const rzh_result result = rzh_like(module, pool.pool, args[i].data(), length_of(args[i]),
                                           pattern.data(), length_of(pattern),
                                           escape ? escape->data() : nullptr,
                                           escape ? length_of(*escape) : 0, LIKE_MODE_CACHED, &slot,
                                           &matched);
        if (result != RZH_OK) return bad_input("like: pattern '" + pattern + "': " + rzh_thread_message());
        answers += matched ? "1\n" : "0\n";
    }
    std::fputs(answers.c_str(), stdout);
    return 0;
}

int run_sounds_like(const rzh_module *module, const std::vector<std::string> &given) {
    const std::vector<std::string> args = operands(given);
    if (args.size() != 2) return bad_input("sounds-like: give two TEXTs (see sounds-like --help)");
    int alike = 0;
    rzh_sounds_like(module, args[0].data(), length_of(args[0]), args[1].data(), length_of(args[1]), &alike);
    std::printf("%d\n", alike);
    return 0;
}

struct command_row {
    const char *name;
    int (*run)(const rzh_module *, const std::vector<std::string> &);
};

const command_row commands[] = {
    {"filter", cli::run_filter}, {"list", run_list},          {"dump", run_dump},
    {"like", run_like},          {"sounds-like", run_sounds_like},
};

const option global_options[] = {
    {"module", required_argument, nullptr, 'm'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'v'},
    {nullptr, 0, nullptr, 0},
};

// The options before the command; -1 to go on, else the exit status.
int take_global_options(int argc, char **argv, std::string *module_path) {
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, "+:h", global_options, nullptr)) != -1;) {
        switch (c) {
        case 'm': *module_path = optarg; break;
        case 'h': std::fputs(usage, stdout); return 0;
        case 'v':
            std::printf("ruraziz-host %s\nUnicode: %s\ninput: %s\n", RURAZIZ_VERSION, cli::unicode::library_version().c_str(),
                        cli::decoder_versions().c_str());
            return 0;
        case ':': return bad_input("--module needs a value (the module's path)");
        default:
            return bad_input("unknown option '" + std::string(argv[optind - 1]) + "' (see --help)");
        }
    }
    return -1;
}

bool asks_for_help(const std::vector<std::string> &args) {
    for (const std::string &a : args) {
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

int run_command(const command_row &c, const std::string &module_path, const std::vector<std::string> &args) {
    if (asks_for_help(args)) {
        for (const command_help &h : command_helps)
            if (std::strcmp(c.name, h.name) == 0) std::fputs(h.text, stdout);
        return 0;
    }
    rzh_module *module = nullptr;
    if (rzh_module_open(module_path.c_str(), &module) != RZH_OK) return bad_input(rzh_thread_message());
    const int status = c.run(module, args);
    rzh_module_close(module);
    return status;
}

// What was printed through stdio (every command but filter) must have
// reached its file.
int checked_output(int result) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return result;
    std::fprintf(stderr, "ruraziz-host: cannot write the output: %s\n", std::strerror(errno));
    return exit_failure;
}

}  // namespace

int main(int argc, char **argv) {
    cli::os::use_binary_streams();
    // getopt_long reads argv: give it the arguments as UTF-8 on every platform.
    std::vector<std::string> args = cli::os::program_arguments(argc, argv);
    std::vector<char *> utf8_argv{argv[0]};
    for (std::string &arg : args) utf8_argv.push_back(arg.data());
    utf8_argv.push_back(nullptr);
    argc = static_cast<int>(args.size()) + 1;
    argv = utf8_argv.data();
    std::string module_path = cli::default_module_path();
    if (const int status = take_global_options(argc, argv, &module_path); status >= 0) return checked_output(status);
    if (optind >= argc) {
        std::fputs(usage, stderr);
        return exit_bad_input;
    }
    const std::string name = argv[optind];
    const std::vector<std::string> rest(argv + optind + 1, argv + argc);
    for (const command_row &c : commands)
        if (name == c.name) return checked_output(run_command(c, module_path, rest));
    return bad_input("unknown command '" + name + "' (see --help)");
}
