// ruraziz-host: a command-line host that loads ruraziz.so through the
// host runtime and puts its entry points to work on CSV data.

#include <ruraziz/host.h>
#include "tools/csv.h"
#include "tools/expression.h"
#include "tools/install_layout.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Shared by every bad_input path and by the null-expression checks, so a script can tell a wrong
// expression, CSV record or argument from the status 1 that the read, write and memory reports
// return.
constexpr int exit_bad_input = 2;
constexpr int exit_failure = 1;
// 16LL << 20 is 16,777,216 bytes. The long long literal matches the type of the input size it is
// compared with in stream_rows.
constexpr long long progress_threshold = 16LL << 20;    // bytes of input worth a progress line

const char usage[] =
    "NAME\n"
    "    ruraziz-host - WHERE processing with the ruraziz module\n"
    "\n"
    "SYNOPSIS\n"
    "    ruraziz-host [--module PATH] COMMAND [ARGS]\n"
    "\n"
    "COMMANDS\n"
    "    filter --where EXPR [FILE]   write the CSV rows of FILE (or standard input) for\n"
    "                                 which EXPR holds; with no FILE and a terminal on\n"
    "                                 standard input, the bundled sample of people\n"
    "    list EXPR                    list EXPR as the host's WHERE clause messages\n"
    "    dump EXPR                    print EXPR's parsed tree as a sideways diagram\n"
    "    like [--escape C] PATTERN SUBJECT...\n"
    "                                 1 or 0 for each SUBJECT LIKE PATTERN\n"
    "    sounds-like TEXT TEXT        1 when the two texts sound alike, else 0\n"
    "\n"
    "EXPRESSIONS\n"
    "    Column names, 'string constants' (a quote doubled inside), numbers; the\n"
    "    comparisons = <> != < > <= >=, compared as numbers when both sides are\n"
    "    numbers; X LIKE 'pattern' [ESCAPE 'c'] and X NOT LIKE ..., where % stands\n"
    "    for any run of characters and _ for one; X =* Y, sounds-like; AND, OR,\n"
    "    NOT and parentheses. Keywords are case-insensitive.\n"
    "\n"
    "OPTIONS\n"
    "    --module PATH   the module to load (default: ruraziz.so beside this program,\n"
    "                    else the installed one)\n"
    "    --help          this text; COMMAND --help for one command\n"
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

// main finds the text by comparing its name with the command typed, so a name here must equal the
// one in commands. A command without an entry would answer --help with no text and status 0.
const command_help command_helps[] = {
    {"filter", "usage: ruraziz-host filter --where EXPR [FILE]\n"
               "Reads CSV with a header row from FILE or standard input and writes the header\n"
               "and the rows for which EXPR holds. With no FILE and a terminal on standard\n"
               "input it reads the bundled sample of people (name, last, city, age, score).\n"},
    {"list", "usage: ruraziz-host list EXPR\n"
             "Lists EXPR as the host's messages: a heading with the number of lines, then\n"
             "the first condition of the top-level AND after \"WHERE\" and each further one\n"
             "after \"  and\"; a long condition goes on over lines headed with blanks.\n"},
    {"dump", "usage: ruraziz-host dump EXPR\nPrints EXPR's parsed tree as a sideways diagram.\n"},
    {"like", "usage: ruraziz-host like [--escape C] PATTERN SUBJECT...\n"
             "Prints 1 or 0 for each SUBJECT, one per line: whether it matches PATTERN.\n"},
    {"sounds-like", "usage: ruraziz-host sounds-like TEXT TEXT\n"
                    "Prints 1 when the two texts sound alike (same SOUNDEX start), else 0.\n"},
};

// Returns the status as well as printing, so callers can report and leave in one return statement.
int bad_input(const std::string &message) {
    std::fprintf(stderr, "ruraziz-host: %s\n", message.c_str());
    return exit_bad_input;
}

// A null result means the error has already been printed, so callers just return exit_bad_input.
// The parser's offset is 0-based: offset 5 is reported as column 6, and the caret line pads 5
// blanks after the same two-blank indent as the source line, which puts the mark under the sixth
// character.
std::unique_ptr<cli::expr> parse_or_report(const std::string &source) {
    cli::parse_error error;
    auto root = cli::parse(source, &error);
    if (!root) {
        std::fprintf(stderr, "ruraziz-host: bad expression at column %zu: %s\n  %s\n  %*s^\n",
                     error.column + 1, error.message.c_str(), source.c_str(),
                     static_cast<int>(error.column), "");
    }
    return root;
}

bool write_all(const std::string &text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

// The begin and end offsets in root's nodes index into source, so source has to stay the exact
// text that root was parsed from. start_filter cuts the text for its messages out of it.
struct filter_run {
    const rzh_module *module;
    std::unique_ptr<cli::expr> root;
    std::string source;
    std::string input_name;
};

// Reads errno, so call it straight after the failing write or flush, before another library call
// can change the value.
int report_output_failure() {
    std::fprintf(stderr, "ruraziz-host: cannot write the output: %s\n", std::strerror(errno));
    return exit_failure;
}

int report_no_memory() {
    std::fprintf(stderr, "ruraziz-host: out of memory\n");
    return exit_failure;
}

int32_t length_of(const std::string &s) { return static_cast<int32_t>(s.size()); }

// Line callback for the listing and the dump. The precision limits the output to length bytes, so
// text needs no terminating zero; the newline is added here.
void print_line(void *, const char *text, size_t length) {
    std::printf("%.*s\n", static_cast<int>(length), text);
}

// The pool of one command's LIKE patterns or dump buffer.
struct pool_holder {
    // Stays null when creation fails. The constructor can't return a result, so users of the
    // holder test pool before passing it on.
    rzh_pool *pool = nullptr;
    pool_holder() { rzh_pool_create(&pool); }
    ~pool_holder() { rzh_pool_destroy(pool); }
    // A copy would destroy the same pool a second time.
    pool_holder(const pool_holder &) = delete;
    pool_holder &operator=(const pool_holder &) = delete;
};

// rows counts the data records read before the failure, without the header; a failure on the
// header itself passes 0. errno must still be that of the failed read.
int report_read_failure(const filter_run &run, long long rows) {
    std::fprintf(stderr, "ruraziz-host: %s: read failed after %lld rows: %s\n",
                 run.input_name.c_str(), rows, std::strerror(errno));
    return exit_failure;
}

// Gives a prefix such as "rows.csv:7: ". The line comes from the reader's current position, so
// build the message before reading another record.
std::string where_in(const filter_run &run, const cli::csv_reader &reader) {
    return run.input_name + ":" + std::to_string(reader.line()) + ": ";
}

// Reads the header, binds the expression's columns to it and compiles its
// LIKE patterns; 0, or the exit status of what went wrong.
int start_filter(filter_run *run, cli::csv_reader *reader, std::vector<std::string> *header,
                 cli::evaluator *eval) {
    std::string error;
    // The header has to come first: binding turns column names into positions in it. An input that
    // ends here has no header and is refused, while a header with no rows after it passes.
    const auto status = reader->next(header, &error);
    if (status == cli::csv_reader::end) return bad_input(run->input_name + ": no header row");
    if (status == cli::csv_reader::malformed) return bad_input(where_in(*run, *reader) + error);
    if (status == cli::csv_reader::read_error) return report_read_failure(*run, 0);
    // Offsets are 0-based, so an unknown name at the very start of the expression is reported at
    // column 1. Listing the header's names lets the user spot a misspelling.
    if (const cli::expr *unknown = cli::bind_columns(run->root.get(), *header)) {
        std::string known;
        for (const std::string &h : *header) known += (known.empty() ? "" : ", ") + h;
        return bad_input("unknown column '" + unknown->value + "' at column " +
                         std::to_string(unknown->begin + 1) + " of the expression; the columns of " +
                         run->input_name + " are: " + known);
    }
    // Compiling before the first data row means a bad pattern or escape is reported without any
    // output having been written. The node's span picks the offending piece out of the source for
    // the message.
    if (const cli::expr *bad = eval->prepare(run->root.get(), &error)) {
        // stream_rows returns at once when this function fails, without reaching its own release,
        // so what prepare set up is given back here.
        eval->release(run->root.get());
        return bad_input("in \"" + run->source.substr(bad->begin, bad->end - bad->begin) +
                         "\" at column " + std::to_string(bad->begin + 1) + ": " + error);
    }
    return 0;
}

struct progress_line {
    bool shown;
    long long input_size;

    void update(long long rows, long long kept, long long bytes) const {
        // 0x3FFFF is 2^18 - 1, so the test passes once in 262,144 rows. shown also protects the
        // division, since it requires input_size to reach the threshold and so not to be zero.
        // With 8 MiB read of 32 MiB the line shows 25%.
        if (shown && (rows & 0x3FFFF) == 0)
            std::fprintf(stderr, "\r%lld rows read, %lld kept (%lld%%)", rows, kept, bytes * 100 / input_size);
    }
    void finish(long long rows, long long kept) const {
        // The carriage return rewrites the last progress line in place, and the ten trailing
        // blanks cover a percentage such as " (100%)" left over from it.
        if (shown) std::fprintf(stderr, "\r%lld rows read, %lld kept          \n", rows, kept);
    }
};

// Streams the records through the expression, writing those that hold.
int filter_records(filter_run *run, cli::csv_reader *reader, const std::vector<std::string> &header,
                   cli::evaluator *eval, const progress_line &progress) {
    std::vector<std::string> fields;
    std::string error;
    std::string out;
    // The header goes into the buffer before any row, so the output is still CSV with a header
    // when no row holds.
    cli::append_record(&out, header);
    long long rows = 0, kept = 0;
    for (;;) {
        const auto status = reader->next(&fields, &error);
        if (status == cli::csv_reader::end) break;
        if (status == cli::csv_reader::malformed) return bad_input(where_in(*run, *reader) + error);
        if (status == cli::csv_reader::read_error) return report_read_failure(*run, rows);
        rows++;
        // bind_columns resolved the columns to positions in the header, so a record of another
        // width must not reach the evaluator: a shorter one might lack a position the expression
        // reads.
        if (fields.size() != header.size())
            return bad_input(where_in(*run, *reader) + "expected " + std::to_string(header.size()) +
                             " fields, found " + std::to_string(fields.size()));
        const bool holds = eval->holds(run->root.get(), fields, &error);
        // A failed evaluation shows in error, not in the returned bool, so this test comes before
        // holds is used. Every path that fills error leaves the loop, so the string is empty again
        // for the next row.
        if (!error.empty()) return bad_input(where_in(*run, *reader) + error);
        if (holds) {
            kept++;
            cli::append_record(&out, fields);
        }
        // Output is gathered into blocks of at least 64 KiB to save a write per row. The size is
        // tested after appending, so a block can exceed that by part of a record. clear leaves the
        // string ready for the next block.
        if (out.size() >= (1 << 16)) {
            if (!write_all(out)) return report_output_failure();
            out.clear();
        }
        progress.update(rows, kept, reader->bytes_read());
    }
    progress.finish(rows, kept);
    // fwrite can succeed by merely filling the stdio buffer, so a full disk may first show at the
    // flush. Without the flush and the ferror test the command could return 0 for output that was
    // never stored.
    if (!write_all(out) || std::fflush(stdout) != 0 || std::ferror(stdout)) return report_output_failure();
    return 0;
}

int stream_rows(filter_run *run, FILE *in, long long input_size) {
    cli::csv_reader reader(in);
    std::vector<std::string> header;
    // Declared in this function so that it outlives the evaluator's use of it: the destructor runs
    // on return, after eval.release below.
    const pool_holder pool;
    if (!pool.pool) return report_no_memory();
    cli::evaluator eval{run->module, pool.pool};
    if (const int failed = start_filter(run, &reader, &header, &eval)) return failed;
    // The progress goes to standard error, hence the terminal test on descriptor 2 and not on the
    // output. Pipes come in with size 0 and so show none.
    const progress_line progress{isatty(2) && input_size >= progress_threshold, input_size};
    const int result = filter_records(run, &reader, header, &eval, progress);
    eval.release(run->root.get());
    return result;
}

int run_filter(const rzh_module *module, const std::vector<std::string> &args) {
    std::string where;
    std::string file;
    bool have_where = false;
    for (size_t i = 0; i < args.size(); i++) {
        // A trailing --where with no value fails this test and falls through to the unknown-option
        // message. When the option is repeated, the last one wins.
        if (args[i] == "--where" && i + 1 < args.size()) {
            where = args[++i];
            have_where = true;
        } else if (args[i].rfind("--where=", 0) == 0) {
            where = args[i].substr(8);
            have_where = true;
        } else if (!args[i].empty() && args[i][0] == '-' && args[i] != "-") {
            // A lone "-" is let through as a FILE and stands for standard input.
            return bad_input("filter: unknown option '" + args[i] + "' (see filter --help)");
        } else if (file.empty()) {
            file = args[i];
        } else {
            return bad_input("filter: more than one FILE given (see filter --help)");
        }
    }
    if (!have_where) return bad_input("filter: --where EXPR is required (see filter --help)");
    // The expression is parsed before any input is opened, so a syntax error is reported without
    // waiting on a pipe or terminal. The same where text feeds both the parser and source.
    filter_run run{module, parse_or_report(where), where, file.empty() || file == "-" ? "standard input" : file};
    if (!run.root) return exit_bad_input;

    FILE *in = stdin;
    // Just an omitted FILE selects the sample; an explicit "-" still reads what is typed at the
    // terminal. input_name follows, so that messages name the sample's path.
    if (file.empty() && isatty(0)) {
        file = cli::bundled_sample_path();
        run.input_name = file;
    }
    if (!file.empty() && file != "-") {
        in = std::fopen(file.c_str(), "rb");
        if (!in) return bad_input("cannot open " + file + ": " + std::strerror(errno));
    }
    struct stat st{};
    // A regular file redirected to standard input gets its real size too. Pipes, terminals and a
    // failed fstat give 0, which turns progress off.
    const long long size = fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
    const int result = stream_rows(&run, in, size);
    if (in != stdin) std::fclose(in);
    return result;
}

int run_list(const rzh_module *module, const std::vector<std::string> &args) {
    if (args.size() != 1) return bad_input("list: give one EXPR (see list --help)");
    auto root = parse_or_report(args[0]);
    if (!root) return exit_bad_input;
    const std::vector<std::string> conditions = cli::conditions(*root, args[0]);
    std::vector<const char *> texts;
    // The pointers refer to the strings in conditions, which must stay alive and unchanged until
    // rzh_list_where returns. For "a = 1 and b = 2" there are two of them.
    for (const std::string &c : conditions) texts.push_back(c.c_str());
    const rzh_result result = rzh_list_where(module, texts.data(), texts.size(), print_line, nullptr);
    if (result != RZH_OK) {
        std::fprintf(stderr, "ruraziz-host: the listing failed: %s\n", rzh_thread_message());
        return exit_failure;
    }
    return 0;
}

int run_dump(const rzh_module *module, const std::vector<std::string> &args) {
    if (args.size() != 1) return bad_input("dump: give one EXPR (see dump --help)");
    auto root = parse_or_report(args[0]);
    if (!root) return exit_bad_input;
    const pool_holder pool;
    // The deleter ties the tree to this scope. Declared after pool, it is destroyed before it, and
    // a null tree is never passed to the deleter.
    std::unique_ptr<rzh_tree, void (*)(rzh_tree *)> tree(rzh_tree_create(), rzh_tree_destroy);
    if (!pool.pool || !tree) return report_no_memory();
    const rzh_result result =
        rzh_dump_tree(module, pool.pool, tree.get(), cli::to_tree(*root, tree.get()), print_line, nullptr);
    return result == RZH_OK ? 0 : report_no_memory();
}

int run_like(const rzh_module *module, const std::vector<std::string> &args) {
    size_t i = 0;
    const std::string *escape = nullptr;
    if (i < args.size() && args[i] == "--escape") {
        if (i + 1 >= args.size()) return bad_input("like: --escape needs a character");
        escape = &args[i + 1];
        i += 2;
    }
    // i is at most args.size() here, because --escape without a value has already returned;
    // otherwise the unsigned subtraction would wrap. "--escape ! a!%b x" leaves 4 - 2 = 2
    // arguments, the least accepted.
    if (args.size() - i < 2) return bad_input("like: give a PATTERN and at least one SUBJECT (see like --help)");
    const std::string &pattern = args[i++];
    const pool_holder pool;       // destroying it frees the slot's pattern too
    if (!pool.pool) return report_no_memory();
    // One slot serves all the subjects: pattern and escape don't change within the loop, so what
    // the cached mode keeps after the first call fits the later ones.
    void *slot = nullptr;
    // Answers are held back until every subject is done, so a pattern error leaves standard output
    // empty instead of printing part of the list.
    std::string answers;
    for (; i < args.size(); i++) {
        int matched = 0;
        const rzh_result result = rzh_like(module, pool.pool, args[i].data(), length_of(args[i]),
                                           pattern.data(), length_of(pattern),
                                           escape ? escape->data() : nullptr,
                                           escape ? length_of(*escape) : 0, LIKE_MODE_CACHED, &slot,
                                           &matched);
        if (result != RZH_OK) return bad_input("like: pattern '" + pattern + "': " + rzh_thread_message());
        answers += matched ? "1\n" : "0\n";
    }
    return write_all(answers) ? 0 : report_output_failure();
}

int run_sounds_like(const rzh_module *module, const std::vector<std::string> &args) {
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

// main searches this table by exact name. A new command needs a row here and one in command_helps.
const command_row commands[] = {
    {"filter", run_filter}, {"list", run_list},          {"dump", run_dump},
    {"like", run_like},         {"sounds-like", run_sounds_like},
};

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string module_path = cli::default_module_path();
    size_t i = 0;
    // Options count as the program's own up to the first argument that doesn't begin with "--";
    // that one is the command, and everything after it belongs to the command.
    for (; i < args.size() && args[i].rfind("--", 0) == 0; i++) {
        if (args[i] == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (args[i] == "--module" && i + 1 < args.size()) {
            module_path = args[++i];
        } else if (args[i].rfind("--module=", 0) == 0) {
            module_path = args[i].substr(9);
        } else {
            return bad_input("unknown option '" + args[i] + "' (see --help)");
        }
    }
    if (i == args.size()) {
        std::fputs(usage, stderr);
        return exit_bad_input;
    }
    const std::string name = args[i];
    std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
    for (const command_row &c : commands) {
        if (name != c.name) continue;
        // Help is looked for anywhere among the command's arguments and answered before the module
        // is opened, so it works even when no module can be loaded.
        for (const std::string &a : rest) {
            if (a != "--help") continue;
            for (const command_help &h : command_helps)
                if (name == h.name) std::fputs(h.text, stdout);
            return 0;
        }
        rzh_module *module = nullptr;
        if (rzh_module_open(module_path.c_str(), &module) != RZH_OK)
            return bad_input(rzh_thread_message());
        // The module stays open for the whole command and is closed after it returns, when the
        // command's pools and trees, which are local to it, are already gone.
        const int status = c.run(module, rest);
        rzh_module_close(module);
        return status;
    }
    return bad_input("unknown command '" + name + "' (see --help)");
}
