// The filter command of ruraziz-host.

#include "cli/filter.h"

#include "cli/csv.h"
#include "cli/input_decode.h"
#include "cli/install_layout.h"
#include "cli/expression.h"
#include "cli/options.h"
#include "cli/os.h"
#include "cli/output.h"
#include "cli/parallel.h"
#include "cli/progress.h"
#include "cli/rows.h"
#include "cli/utf8.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace cli {

const char filter_help[] =
    "usage: ruraziz-host filter --where EXPR [OPTIONS] [FILE]\n"
    "Reads CSV with a header row from FILE (or standard input, or -) and writes the\n"
    "header and the rows for which EXPR holds. With no FILE and a terminal on\n"
    "standard input it reads the bundled sample of people. Output lines end in \\n\n"
    "on every platform, Windows included.\n"
    "\n"
    "Options (in any order; -- ends them):\n"
    "  -w, --where EXPR      the condition a row must meet (required)\n"
    "  -d, --delimiter C     fields are split by the one byte C (default ,)\n"
    "                        (\\t for a tab)\n"
    "  -t, --tsv             the same as --delimiter '\\t'\n"
    "      --no-header       the first line is data; columns are named c1, c2, ...\n"
    "      --allow-ragged    pad short rows with empty fields, keep long ones whole\n"
    "                        (else a row with another number of fields is an error)\n"
    "  -c, --count           write only the number of matching rows\n"
    "      --columns A,B,... write only these columns, by name or 1-based position,\n"
    "                        in the order given\n"
    "  -o, --output FILE     write to FILE instead of standard output\n"
    "  -j, --jobs N          threads for a named regular file (default: one per core,\n"
    "                        at most 64); standard input is read by one\n"
    "  -h, --help            this text\n"
    "\n"
    "Values: a column (a plain name of letters, digits and underscores not starting\n"
    "with a digit, in any script, or any name in double quotes: \"first name\",\n"
    "\"2024\", a quote doubled inside), a 'string constant' (a quote doubled inside)\n"
    "or a number.\n"
    "\n"
    "Numbers: a field is a number when, after trimming blanks, it is a decimal\n"
    "number: an optional sign, digits with an optional point, an optional exponent\n"
    "(-1.5e3). Nothing else is: nan, inf and 0x1F are texts. Two numbers compare as\n"
    "numbers; any other pair compares as texts, byte by byte, and a 'string\n"
    "constant' is always a text: x = '10' compares texts.\n"
    "\n"
    "NULL: an empty field is NULL. A comparison with NULL is neither true nor false,\n"
    "so a row with an empty x is kept by neither x = 1 nor x <> 1, nor by\n"
    "NOT (x = 1). Test for it with x IS NULL and x IS NOT NULL (x = '' would hold\n"
    "for no row, and is refused).\n"
    "\n"
    "Conditions: = <> != < > <= >=; x LIKE 'pattern' [ESCAPE 'c'] (% any run of\n"
    "characters, _ one); x =* y (sounds like); x [NOT] IN (a, b, ...);\n"
    "x [NOT] BETWEEN a AND b (both ends included); x IS [NOT] NULL; joined by AND,\n"
    "OR, NOT and parentheses. Keywords are case-insensitive.\n"
    "\n"
    "Exit status: 0 done, 1 input or output failed, 2 bad arguments, expression or\n"
    "CSV.\n"
    "\n"
    "Example: ruraziz-host filter --where \"age > 60 and city like 'San%'\" people.csv\n";

int bad_input(const std::string &message) {
    std::fprintf(stderr, "ruraziz-host: %s\n", message.c_str());
    return exit_bad_input;
}

namespace {

int failure(const std::string &message) {
    std::fprintf(stderr, "ruraziz-host: %s\n", message.c_str());
    return exit_failure;
}

struct filter_options {
    std::string where, file, columns, output, encoding;
    bool have_where = false, have_columns = false, header = true, allow_ragged = false, count_only = false;
    char delimiter = ',';
    long jobs = 0;                      // 0: one per core
};

enum long_only : int { opt_no_header = 256, opt_allow_ragged, opt_columns, opt_encoding };

const option filter_long_options[] = {
    {"where", required_argument, nullptr, 'w'},     {"delimiter", required_argument, nullptr, 'd'},
    {"tsv", no_argument, nullptr, 't'},             {"no-header", no_argument, nullptr, opt_no_header},
    {"allow-ragged", no_argument, nullptr, opt_allow_ragged},
    {"count", no_argument, nullptr, 'c'},           {"columns", required_argument, nullptr, opt_columns},
    {"output", required_argument, nullptr, 'o'},    {"jobs", required_argument, nullptr, 'j'},
    {"encoding", required_argument, nullptr, opt_encoding},
    {"help", no_argument, nullptr, 'h'},            {nullptr, 0, nullptr, 0},
};

bool parse_delimiter(const char *text, char *out) {
    if (std::strcmp(text, "\\t") == 0 || same_letters(text, "tab")) text = "\t";
    if (std::strlen(text) != 1 || text[0] == '"' || text[0] == '\n' || text[0] == '\r') return false;
    *out = text[0];
    return true;
}

bool parse_jobs(const char *text, long *out) {
    char *end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (errno || end == text || *end || n < 1 || n > 256) return false;
    *out = n;
    return true;
}

// One option; -1 to go on, else the exit status (0 after --help).
int take_option(int c, filter_options *o) {
    switch (c) {
    case 'w': o->where = optarg; o->have_where = true; return -1;
    case 'd':
        if (!parse_delimiter(optarg, &o->delimiter))
            return bad_input("filter: --delimiter takes one byte other than a quote or a line break (\\t for a tab), not '" +
                             std::string(optarg) + "'");
        return -1;
    case 't': o->delimiter = '\t'; return -1;
    case opt_no_header: o->header = false; return -1;
    case opt_allow_ragged: o->allow_ragged = true; return -1;
    case 'c': o->count_only = true; return -1;
    case opt_columns: o->columns = optarg; o->have_columns = true; return -1;
    case 'o': o->output = optarg; return -1;
    case opt_encoding:
        if (!*optarg) return bad_input("filter: --encoding takes the name of an encoding (iconv -l lists them), not ''");
        o->encoding = optarg;
        return -1;
    case 'j':
        if (!parse_jobs(optarg, &o->jobs))
            return bad_input("filter: --jobs takes a number from 1 to 256, not '" + std::string(optarg) + "'");
        return -1;
    default: std::fputs(filter_help, stdout); return 0;     // 'h'
    }
}

// -1 when the options are good, else the exit status.
int parse_options(const std::vector<std::string> &args, filter_options *o) {
    std::vector<std::string> files;
    const option_set set{"filter", "w:d:tco:j:h", filter_long_options};
    if (const int status = scan_options(set, args, [o](int c) { return take_option(c, o); }, &files); status >= 0)
        return status;
    if (files.size() > 1) return bad_input("filter: more than one FILE given (see filter --help)");
    if (!files.empty()) o->file = files[0];
    if (!o->have_where) return bad_input("filter: --where EXPR is required (see filter --help)");
    return -1;
}

struct filter_run {
    const rzh_module *module = nullptr;
    filter_options options;
    std::unique_ptr<expr> root;
    std::string input_name, output_name = "standard output";
    int in = 0, out = 1;
    long long input_size = 0;           // bytes of a regular file, else 0
    std::vector<std::string> header;
    row_rules rules;
    std::unique_ptr<decoded_input> text;            // the input's text
    std::unique_ptr<decoded_input> parallel_text;   // read again by the threads, when not plain
};

int open_input(filter_run *run) {
    std::string file = run->options.file;
    if (file.empty() && os::is_terminal(0)) file = bundled_sample_path();
    const bool standard_input = file.empty() || file == "-";
    run->input_name = standard_input ? "standard input" : file;
    if (!standard_input) {
        run->in = os::open_input(file);
        if (run->in < 0) return failure("cannot open " + file + ": " + std::strerror(errno));
    }
    os::file_facts facts;
    if (!os::facts(run->in, &facts)) return failure(run->input_name + ": " + std::strerror(errno));
    if (facts.directory) return failure(run->input_name + ": is a directory, not a CSV file");
    run->input_size = facts.size;
    if (facts.regular) os::expect_sequential_reads(run->in);
    // What the file is (compressed, UTF-16, binary, ...) is known before
    // any output is opened.
    // Standard input is read on from where it stands, a named file by offset.
    run->text = std::make_unique<decoded_input>(run->in, facts.regular && !standard_input, run->options.encoding);
    if (run->text->start()) return 0;
    if (!run->text->message().empty()) return bad_input(run->input_name + ": " + run->text->message());
    return failure(run->input_name + ": " + std::strerror(errno));
}

// Opens --output without truncating it first, so that naming the input
// file as the output is caught before it is emptied.
int open_output(filter_run *run) {
    const std::string &file = run->options.output;
    if (file.empty() || file == "-") return 0;
    run->output_name = file;
    run->out = os::open_output(file);
    if (run->out < 0) return failure("cannot open " + file + " for writing: " + std::strerror(errno));
    if (os::same_file(run->in, run->out))
        return failure(file + " is the input file; writing to it would destroy the input");
    os::file_facts facts;
    if (os::facts(run->out, &facts) && facts.regular && !os::truncate(run->out))
        return failure("cannot empty " + file + ": " + std::strerror(errno));
    return 0;
}

std::string where_in(const filter_run &run, long line) {
    return run.input_name + ":" + std::to_string(line) + ": ";
}

int report_read_failure(const filter_run &run, long long rows) {
    // Bad data in a compressed or encoded file, or bytes that are not text.
    for (const decoded_input *text : {run.text.get(), run.parallel_text.get()})
        if (text && !text->message().empty()) return bad_input(run.input_name + ": " + text->message());
    return failure(run.input_name + ": read failed after " + std::to_string(rows) + " rows: " + std::strerror(errno));
}

int report_output_failure(const filter_run &run, int error) {
    return failure("cannot write the output to " + run.output_name + ": " + std::strerror(error));
}

std::string without_case(std::string name) {
    for (char &c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// A name repeated in the header (letter case aside) becomes name_2,
// name_3, ... (one not in the header) so that each column can be named;
// one warning says which.
void rename_repeated(filter_run *run) {
    std::vector<std::string> &header = run->header;
    constexpr size_t listed = 10;       // renames named in the warning
    std::unordered_set<std::string> all, seen;
    std::unordered_map<std::string, int> next_suffix;
    for (const std::string &h : header) all.insert(without_case(h));
    std::string renamed;
    size_t count = 0;
    for (size_t i = 0; i < header.size(); i++) {
        const std::string base = without_case(header[i]);
        if (seen.insert(base).second) continue;
        int &k = next_suffix.try_emplace(base, 2).first->second;
        std::string name = header[i] + "_" + std::to_string(k++);
        while (all.count(without_case(name))) name = header[i] + "_" + std::to_string(k++);
        all.insert(without_case(name));
        if (count++ < listed)
            renamed += (renamed.empty() ? "" : ", ") + header[i] + " (column " + std::to_string(i + 1) + ") to " + name;
        header[i] = name;
    }
    if (count > listed) renamed += " and " + std::to_string(count - listed) + " more";
    if (!renamed.empty())
        std::fprintf(stderr, "ruraziz-host: warning: %s: repeated column names renamed: %s\n",
                     run->input_name.c_str(), renamed.c_str());
}

// --columns: each a name, else a 1-based position.
int select_columns(filter_run *run) {
    if (!run->options.have_columns) return 0;
    const std::string &list = run->options.columns;
    for (size_t start = 0; start <= list.size();) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string item = list.substr(start, comma - start);
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        int index = find_column(run->header, item);
        char *end = nullptr;
        const long position = std::strtol(item.c_str(), &end, 10);
        if (index < 0 && !item.empty() && *end == 0 && position >= 1 && position <= static_cast<long>(run->header.size()))
            index = static_cast<int>(position - 1);
        if (index < 0)
            return bad_input("--columns: no column '" + item + "'; the columns of " + run->input_name +
                             " are: " + column_list(run->header) + " (or 1 to " + std::to_string(run->header.size()) + ")");
        run->rules.selected.push_back(index);
        start = comma + 1;
    }
    return 0;
}

// The part of a long expression around byte at, cut at character
// boundaries, and the caret's place in it (in characters).
struct excerpt {
    std::string text;
    size_t caret;
};

excerpt around(const std::string &source, size_t at) {
    constexpr size_t before = 40, after = 30;
    const size_t column = characters_before(source, at), total = characters_before(source, source.size());
    if (total <= before + after + 10) return {source, column};
    const size_t first = column > before ? column - before : 0, last = std::min(total, column + after);
    std::string text = first ? "..." : "";
    size_t byte = 0, index = 0;
    for (size_t length = 0; byte < source.size() && index < last; byte += length, index++) {
        decode_at(source, byte, &length);
        if (index >= first) text.append(source, byte, length);
    }
    if (last < total) text += "...";
    return {text, column - first + (first ? 3 : 0)};
}

std::unique_ptr<expr> report_parse(const std::string &source) {
    parse_error error;
    auto root = parse(source, &error);
    if (root) return root;
    const excerpt shown = around(source, error.column);
    std::fprintf(stderr, "ruraziz-host: bad expression at column %zu: %s\n  %s\n  %*s^\n",
                 characters_before(source, error.column) + 1, error.message.c_str(), shown.text.c_str(),
                 static_cast<int>(shown.caret), "");
    return nullptr;
}

void append_header(const filter_run &run, std::string *out) {
    if (!run.options.header || run.options.count_only) return;
    std::vector<csv_field> fields;
    for (const std::string &h : run.header) fields.push_back({h, false});
    append_row(out, fields.data(), fields.size(), run.rules);
}

// A header read as one column that holds another common delimiter was
// most likely split by that one.
std::string delimiter_hint(const filter_run &run) {
    static const struct {
        char delimiter;
        const char *option;
    } others[] = {{';', "--delimiter ';'"}, {'\t', "--tsv"}, {'|', "--delimiter '|'"}, {',', "--delimiter ','"}};
    if (run.header.size() != 1) return "";
    for (const auto &other : others)
        if (other.delimiter != run.options.delimiter && run.header[0].find(other.delimiter) != std::string::npos)
            return " (is the file split by '" + std::string(other.delimiter == '\t' ? "\\t" : std::string(1, other.delimiter)) +
                   "'? then give " + other.option + ")";
    return "";
}

// c1, c2, ...: the columns of a file without a header.
std::string generated_name(size_t index) {
    std::string name(1, 'c');
    name += std::to_string(index + 1);
    return name;
}

// Reads the header (or, with --no-header, only looks at the first record),
// binds the expression and compiles its LIKE patterns; 0 or an exit status.
// *first_is_data tells whether the reader's current record is a row.
int start_filter(filter_run *run, csv_reader *reader, evaluator *eval, bool *first_is_data) {
    std::string error;
    const auto status = reader->next(&error);
    if (status == csv_reader::malformed) return bad_input(where_in(*run, reader->line()) + error);
    if (status == csv_reader::read_error) return report_read_failure(*run, 0);
    *first_is_data = status == csv_reader::record && !run->options.header;
    if (status == csv_reader::end && run->options.header) return bad_input(run->input_name + ": no header row");
    for (size_t i = 0; i < reader->field_count(); i++)
        run->header.push_back(run->options.header ? std::string(reader->fields()[i].text) : generated_name(i));
    rename_repeated(run);
    run->rules.width = run->header.size();
    run->rules.allow_ragged = run->options.allow_ragged;
    run->rules.count_only = run->options.count_only;
    run->rules.delimiter = run->options.delimiter;
    if (!bind_columns(run->root.get(), run->header, run->options.where, &error))
        return bad_input(error + delimiter_hint(*run));
    if (const int failed = select_columns(run)) return failed;
    if (const expr *bad = eval->prepare(run->root.get(), &error)) {
        eval->release(run->root.get());
        const std::string &source = run->options.where;
        return bad_input("in \"" + source.substr(bad->begin, bad->end - bad->begin) + "\" at column " +
                         std::to_string(characters_before(source, bad->begin) + 1) + ": " + error);
    }
    return 0;
}

// Writes the output out as it fills and keeps the progress line.
class streaming_observer : public row_observer {
public:
    streaming_observer(output_sink *out, long long input_size, const decoded_input *text)
        : out_(out), progress_(input_size), text_(text) {}
    bool after_row(const rows_outcome &so_far, long long bytes) override {
        progress_.update(so_far.rows, so_far.kept, text_->plain() ? bytes : text_->file_bytes());
        return out_->maybe_flush();
    }
    void finish(const rows_outcome &n) const { progress_.finish(n.rows, n.kept); }

private:
    output_sink *out_;
    progress_line progress_;
    const decoded_input *text_;
};

// The exit status of a finished run, once the rows kept before anything
// went wrong are written.
int finish_output(const filter_run &run, const rows_outcome &n, output_sink *out) {
    if (n.end == rows_outcome::stopped) return report_output_failure(run, out->error());
    if (run.options.count_only && n.end == rows_outcome::input_end) *out->buffer() += std::to_string(n.kept) + "\n";
    const int read_errno = errno;
    if (!out->flush()) return report_output_failure(run, out->error());
    errno = read_errno;
    if (n.end == rows_outcome::read_error) return report_read_failure(run, n.rows);
    if (n.end == rows_outcome::bad_record) return bad_input(where_in(run, n.line) + n.error);
    return 0;
}

// One worker's own expression, bound and compiled as the run's was.
class expression_filter : public block_filter {
public:
    explicit expression_filter(const filter_run &run) : rules_(run.rules), eval_{run.module, pool_.pool} {
        parse_error ignored;
        root_ = parse(run.options.where, &ignored);
        std::string error;
        bind_columns(root_.get(), run.header, run.options.where, &error);
        eval_.prepare(root_.get(), &error);
    }
    ~expression_filter() override { eval_.release(root_.get()); }
    rows_outcome run(csv_reader *reader, std::string *out) override {
        return filter_rows(reader, rules_, root_.get(), &eval_, false, out, nullptr);
    }

private:
    const row_rules &rules_;
    pool_holder pool_;                  // made first, gone last
    evaluator eval_;
    std::unique_ptr<expr> root_;
};

// Writes each block's rows as they come back in order, with the progress line.
class block_writer : public ordered_sink {
public:
    block_writer(output_sink *out, long long input_size) : out_(out), progress_(input_size) {}
    bool write(const std::string &rows, const rows_outcome &so_far, long long bytes_done) override {
        progress_.update_now(so_far.rows, so_far.kept, bytes_done);
        return out_->add(rows);
    }
    void finish(const rows_outcome &n) const { progress_.finish(n.rows, n.kept); }

private:
    output_sink *out_;
    progress_line progress_;
};

// More threads than this only add blocks in flight (memory), not speed.
constexpr int max_threads = 64;

// A named regular file is split among threads; standard input, a pipe or
// a device is read by one.
int thread_count(const filter_run &run) {
    const bool named_file = !run.options.file.empty() && run.options.file != "-";
    if (!named_file || run.input_size == 0) return 1;
    const int asked = run.options.jobs ? static_cast<int>(run.options.jobs) : os::usable_cores();
    return std::min(asked, max_threads);
}

rows_outcome filter_on_threads(filter_run *run, const csv_reader &reader, bool first_is_data, int jobs,
                               output_sink *out) {
    parallel_input input{run->in,
                         first_is_data ? reader.record_offset() : reader.offset(),
                         run->input_size,
                         first_is_data ? reader.line() : reader.next_line(),
                         run->options.delimiter,
                         jobs};
    if (!run->text->plain()) {
        // The text is decoded once more from the start, on the threads'
        // reading side, and read on from where the records begin.
        run->parallel_text = std::make_unique<decoded_input>(run->in, true, run->options.encoding);
        if (!run->parallel_text->start() || !run->parallel_text->skip(input.begin)) {
            rows_outcome failed;
            failed.end = rows_outcome::read_error;
            return failed;
        }
        input.text = run->parallel_text.get();
    }
    block_writer writer(out, run->input_size);
    const rows_outcome n = filter_in_parallel(
        input, [run] { return std::make_unique<expression_filter>(*run); }, &writer);
    writer.finish(n);
    return n;
}

int filter_stream(filter_run *run) {
    csv_reader reader(run->text.get(), run->options.delimiter);
    const pool_holder pool;
    if (!pool.pool) return failure("out of memory");
    evaluator eval{run->module, pool.pool};
    bool first_is_data = false;
    if (const int failed = start_filter(run, &reader, &eval, &first_is_data)) return failed;
    output_sink out(run->out);
    append_header(*run, out.buffer());
    const int jobs = thread_count(*run);
    if (jobs > 1) {
        eval.release(run->root.get());
        return finish_output(*run, filter_on_threads(run, reader, first_is_data, jobs, &out), &out);
    }
    streaming_observer observer(&out, run->input_size, run->text.get());
    const rows_outcome n = filter_rows(&reader, run->rules, run->root.get(), &eval, first_is_data, out.buffer(), &observer);
    eval.release(run->root.get());
    observer.finish(n);
    return finish_output(*run, n, &out);
}

int close_output(const filter_run &run, int result) {
    if (run.out != 1 && os::close(run.out) != 0 && result == 0) return report_output_failure(run, errno);
    return result;
}

}  // namespace

std::unique_ptr<expr> parse_or_report(const std::string &source) { return report_parse(source); }

int run_filter(const rzh_module *module, const std::vector<std::string> &args) {
    filter_run run;
    run.module = module;
    if (const int status = parse_options(args, &run.options); status >= 0) return status;
    run.root = report_parse(run.options.where);
    if (!run.root) return exit_bad_input;
    if (const int failed = open_input(&run)) return failed;
    if (const int failed = open_output(&run)) return failed;
    const int result = filter_stream(&run);
    if (run.in != 0) os::close(run.in);
    return close_output(run, result);
}

}  // namespace cli
