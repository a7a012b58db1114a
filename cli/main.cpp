// ruraziz-host: a command-line host that loads ruraziz.so through the
// host runtime and puts its entry points to work on CSV data.

#include "cli/evaluator.h"
#include "cli/expression.h"
#include "cli/filter.h"
#include "cli/help.h"
#include "cli/input_decode.h"
#include "cli/install_layout.h"
#include "cli/options.h"
#include "cli/os.h"
#include "cli/regex.h"
#include "cli/unicode.h"
#include "cli/parser.h"
#include "cli/status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using cli::status;

// The arguments after a leading "--", which ends the options.
std::vector<std::string> operands(const std::vector<std::string> &args) {
    // Only the first "--" is dropped; a later one stays as an operand.
    if (!args.empty() && args[0] == "--") return {args.begin() + 1, args.end()};
    return args;
}

status no_memory() { return status::failed("out of memory"); }

int32_t length_of(const std::string &s) { return static_cast<int32_t>(s.size()); }

// The length bounds the print, so text needs no terminating NUL.
void print_line(void *, const char *text, size_t length) {
    std::printf("%.*s\n", static_cast<int>(length), text);
}

// Parses the expression, splits it into conditions and hands their texts to the module, which
// lists them through print_line.
status run_list(const rzh_module *module, const std::vector<std::string> &given) {
    const std::vector<std::string> args = operands(given);
    if (args.size() != 1) return status::bad_input("list: give one EXPR (see list --help)");
    cli::expression e;
    if (status s = cli::parse(args[0], &e); !s.ok()) return s;
    const std::vector<std::string> conditions = cli::conditions(*e.root, e.source);
    // These pointers look into the strings of conditions, which must stay alive and unchanged
    // until the listing is done.
    std::vector<const char *> texts;
    for (const std::string &c : conditions) texts.push_back(c.c_str());
    const rzh_result result = rzh_list_where(module, texts.data(), texts.size(), print_line, nullptr);
    if (result != RZH_OK) return status::failed(std::string("the listing failed: ") + rzh_thread_message());
    return {};
}

status run_dump(const rzh_module *module, const std::vector<std::string> &given) {
    const std::vector<std::string> args = operands(given);
    if (args.size() != 1) return status::bad_input("dump: give one EXPR (see dump --help)");
    cli::expression e;
    if (status s = cli::parse(args[0], &e); !s.ok()) return s;
    const cli::pool_holder pool;
    rzh_tree *made = nullptr;
    const rzh_result created = rzh_tree_create(&made);
    std::unique_ptr<rzh_tree, void (*)(rzh_tree *)> tree(made, rzh_tree_destroy);
    if (!pool.pool || created != RZH_OK) return no_memory();
    const rzh_result result =
        rzh_dump_tree_named(module, pool.pool, tree.get(), cli::to_tree(*e.root, tree.get()), cli::kind_name,
                            print_line, nullptr);
    return result == RZH_OK ? status{} : no_memory();
}

const option like_options[] = {
    {"escape", required_argument, nullptr, 'e'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

status run_like(const rzh_module *module, const std::vector<std::string> &given) {
    std::vector<std::string> args;
    const std::string *escape = nullptr;
    std::string escape_text;
    const auto take = [&](int) {
        escape_text = optarg;
        escape = &escape_text;
        return status{};
    };
    if (status s = cli::scan_options({"like", "e:", like_options}, given, take, &args); !s.ok()) return s;
    if (args.size() < 2) return status::bad_input("like: give a PATTERN and at least one SUBJECT (see like --help)");
    const std::string &pattern = args[0];
    const cli::pool_holder pool;        // destroying it frees the slot's pattern too
    if (!pool.pool) return no_memory();
    void *slot = nullptr;
    std::string answers;
    for (size_t i = 1; i < args.size(); i++) {
        int matched = 0;
        const rzh_result result = rzh_like(module, pool.pool, args[i].data(), length_of(args[i]),
                                           pattern.data(), length_of(pattern),
                                           escape ? escape->data() : nullptr,
                                           escape ? length_of(*escape) : 0, RZH_LIKE_MODE_CACHED, &slot,
                                           &matched);
        if (result != RZH_OK) return status::bad_input("like: pattern '" + pattern + "': " + rzh_thread_message());
        answers += matched ? "1\n" : "0\n";
    }
    std::fputs(answers.c_str(), stdout);
    return {};
}

status run_sounds_like(const rzh_module *module, const std::vector<std::string> &given) {
    const std::vector<std::string> args = operands(given);
    if (args.size() != 2) return status::bad_input("sounds-like: give two TEXTs (see sounds-like --help)");
    int alike = 0;
    rzh_sounds_like(module, args[0].data(), length_of(args[0]), args[1].data(), length_of(args[1]), &alike);
    std::printf("%d\n", alike);
    return {};
}

struct command_row {
    const char *name;
    status (*run)(const rzh_module *, const std::vector<std::string> &);
};

// main compares the command word with these names exactly, so abbreviations are not accepted. Each
// row's function gets the open module and the arguments after the command.
const command_row commands[] = {
    {"filter", cli::run_filter}, {"list", run_list},          {"dump", run_dump},
    {"like", run_like},          {"sounds-like", run_sounds_like}, {"columns", cli::run_columns},
};

const option global_options[] = {
    {"module", required_argument, nullptr, 'm'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'v'},
    {nullptr, 0, nullptr, 0},
};

// --module names a file, as every path on the command line does: one
// without a directory is in the current directory, not a name for the
// system loader to look for elsewhere (which would skip the runtime's check
// of the file's headers, and blame a missing file for one that is here).
std::string module_file(const std::string &given) {
    // For example, ruraziz.so becomes ./ruraziz.so, while lib/ruraziz.so and /opt/ruraziz.so are
    // kept.
    bool has_directory = given.find('/') != std::string::npos;
#ifdef _WIN32
    // Windows paths may also use a backslash or a drive letter, as in C:ruraziz.dll.
    has_directory = has_directory || given.find_first_of("\\:") != std::string::npos;
#endif
    // An empty value is passed on unchanged; with "./" before it, it would name the current
    // directory.
    return given.empty() || has_directory ? given : "./" + given;
}

// The options before the command; *done once one of them (--help,
// --version) was the whole answer.
status take_global_options(int argc, char **argv, std::string *module_path, bool *done) {
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, "+:h", global_options, nullptr)) != -1;) {
        switch (c) {
        case 'm': *module_path = module_file(optarg); break;
        case 'h': std::fputs(cli::usage, stdout); *done = true; return {};
        case 'v':
            std::printf("ruraziz-host %s\nUnicode: %s\nregular expressions: %s\ninput: %s\n", RURAZIZ_VERSION,
                        cli::unicode::library_version().c_str(), cli::regex::library_version().c_str(),
                        cli::decoder_versions().c_str());
            *done = true;
            return {};
        case ':': return status::bad_input("--module needs a value (the module's path)");
        default: return status::bad_input("unknown option '" + std::string(argv[optind - 1]) + "' (see --help)");
        }
    }
    return {};
}

// The search ends at "--", so in like -- --help x the word --help is a pattern and not a request.
bool asks_for_help(const std::vector<std::string> &args) {
    for (const std::string &a : args) {
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

// Runs one command between opening and closing the module. Help is answered first, so it works
// even when the module cannot be loaded.
status run_command(const command_row &c, const std::string &module_path, const std::vector<std::string> &args) {
    if (asks_for_help(args)) {
        if (const char *help = cli::command_help(c.name)) std::fputs(help, stdout);
        return {};
    }
    rzh_module *module = nullptr;
    if (rzh_module_open(module_path.c_str(), &module) != RZH_OK) return status::bad_input(rzh_thread_message());
    // The result is held until the module is closed, so a failed command closes it as well.
    const status result = c.run(module, args);
    rzh_module_close(module);
    return result;
}

// Reports the command's failure, else checks that what was printed through
// stdio (every command but filter) reached its file; the exit status.
int finish(const status &result) {
    if (!result.ok()) return cli::report(result);
    // The flush comes first because buffered output may fail only when it is written out; ferror
    // then catches a write that failed earlier.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return cli::exit_done;
    return cli::report(status::failed(std::string("cannot write the output: ") + std::strerror(errno)));
}

}  // namespace

// Takes the global options, then the command word, and passes everything after it to that command.
// The exit status comes from finish() or report(), except when no command is given.
int main(int argc, char **argv) {
    cli::os::use_binary_streams();
    // getopt_long reads argv: give it the arguments as UTF-8 on every platform.
    std::vector<std::string> args = cli::os::program_arguments(argc, argv);
    // The program's name goes first because args leaves it out. The other pointers look into the
    // strings of args, which must not change while argv is in use.
    std::vector<char *> utf8_argv{argv[0]};
    for (std::string &arg : args) utf8_argv.push_back(arg.data());
    // A null pointer ends the array, as it does in the argv a program is given.
    utf8_argv.push_back(nullptr);
    argc = static_cast<int>(args.size()) + 1;
    argv = utf8_argv.data();
    // Set before the options are read, so that --module replaces it.
    std::string module_path = cli::default_module_path();
    bool done = false;
    // A wrong option and an answered --help or --version both end here; finish() also checks that
    // the answer was written.
    if (status s = take_global_options(argc, argv, &module_path, &done); !s.ok() || done) return finish(s);
    if (optind >= argc) {
        // With no command the usage goes to stderr and the exit status reports bad input, whereas
        // --help prints it to stdout as a success.
        std::fputs(cli::usage, stderr);
        return cli::exit_bad_input;
    }
    const std::string name = argv[optind];
    // optind still points at the command word, where the option scan stopped.
    const std::vector<std::string> rest(argv + optind + 1, argv + argc);
    for (const command_row &c : commands)
        if (name == c.name) return finish(run_command(c, module_path, rest));
    return cli::report(status::bad_input("unknown command '" + name + "' (see --help)"));
}
