// The filter command of ruraziz-host, top to bottom: options, the
// expression parsed, the files opened, the header read and the expression
// bound to it once, then the rows pulled through one filter or handed to
// the threads, and each step's output written as it comes back.

#include "cli/filter.h"

#include "cli/binder.h"
#include "cli/csv.h"
#include "cli/files.h"
#include "cli/header.h"
#include "cli/help.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/os.h"
#include "cli/output.h"
#include "cli/parallel.h"
#include "cli/parser.h"
#include "cli/progress.h"
#include "cli/rows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace cli {
namespace {

struct filter_run {
    const rzh_module *module = nullptr;
    filter_options options;
    expression where;
    std::unique_ptr<input_file> in = std::make_unique<input_file>();   // the one being read
    std::vector<std::string> first_header;   // the first file's, as read: every later one must match it
    std::string first_name;
    // --union: the later files' headers united, then every file's
    // (before repeated names are renamed for the output).
    std::vector<std::string> later_names, united;
    output_file out;
    std::vector<std::string> header;
    row_rules rules;
    long long rows = 0, kept = 0;       // so far
    long leading_blank_lines = 0;       // rows of a one-column input without a header before its first record
    std::unique_ptr<decoded_input> parallel_text;   // a decoded file read again by the threads
};

// Rows are handed back to the driver this often, for the progress line.
constexpr long long rows_per_step = 1024;

status output_failure(const filter_run &run, int error) {
    return status::failed("cannot write the output to " + run.out.name + ": " + std::strerror(error));
}

// A step's problem as the user reads it: where in the input, and after
// how many rows a read failed. It is the one the step met first, in input
// order: the decoder may have failed further on already.
status input_problem(const filter_run &run, const rows_done &done) {
    const std::string &name = run.in->name;
    if (done.problem.code() != exit_bad_input)
        return done.problem.at(name + ": read failed after " + std::to_string(run.rows) + " rows: ");
    // Bad data in a compressed or encoded file, or bytes that are not text.
    if (done.line == 0) return done.problem.at(name + ": ");
    return done.problem.at(name + ":" + std::to_string(done.line) + ": ");
}

// Reads the header (or, with --no-header, only looks at the first record,
// which the reader then gives again as a row), binds the expression and
// compiles its LIKE patterns once, to report a bad one before any row.
status start(filter_run *run, csv_reader *reader) {
    const auto got = reader->next();
    if (got == csv_reader::malformed) return reader->problem().at(run->in->name + ":" + std::to_string(reader->line()) + ": ");
    if (got == csv_reader::read_error) {
        rows_done nothing;
        nothing.problem = reader->problem();
        return input_problem(*run, nothing);
    }
    if (got == csv_reader::end && run->options.header) return status::bad_input(run->in->name + ": no header row");
    for (size_t i = 0; i < reader->field_count(); i++)
        run->header.push_back(run->options.header ? std::string(reader->fields()[i].text) : generated_name(i));
    if (got == csv_reader::record && !run->options.header) {
        reader->again();
        if (reader->field_count() == 1) run->leading_blank_lines = reader->line() - 1;
    }
    if (run->options.header) run->first_header = run->header;
    run->first_name = run->in->name;
    if (run->options.unite) {
        run->united = run->header;
        unite(&run->united, run->later_names);
        columns_from(run->united, run->first_header, &run->rules.from_file);
        run->rules.file_width = run->header.size();
        run->header = run->united;
    }
    rename_repeated(&run->header, run->options.unite ? "the files' united header" : run->in->name);
    run->rules.width = run->header.size();
    run->rules.allow_ragged = run->options.allow_ragged;
    run->rules.count_only = run->options.count_only;
    run->rules.invert = run->options.invert;
    run->rules.format = run->options.format;
    if (status s = bind_to_header(&run->where, run->header); !s.ok())
        return status::bad_input(s.message() + delimiter_hint(run->header, run->options.format.delimiter));
    if (run->options.have_columns)
        if (status s = select_columns(run->header, run->options.columns, run->in->name, &run->rules.selected); !s.ok())
            return s;
    if (run->options.have_excluded) {
        std::vector<int> left_out;
        if (status s = select_columns(run->header, run->options.excluded, run->in->name, &left_out); !s.ok())
            return status::bad_input("--exclude" + s.message().substr(s.message().find(':')));
        for (int i = 0; i < static_cast<int>(run->header.size()); i++)
            if (std::find(left_out.begin(), left_out.end(), i) == left_out.end()) run->rules.selected.push_back(i);
        if (run->rules.selected.empty()) return status::bad_input("--exclude leaves no column to write");
    }
    if (run->options.json) {
        const size_t n = run->rules.selected.empty() ? run->header.size() : run->rules.selected.size();
        for (size_t i = 0; i < n; i++) {
            std::string key;
            append_json_string(&key, run->header[run->rules.selected.empty() ? i : static_cast<size_t>(run->rules.selected[i])]);
            run->rules.json_keys.push_back(key + ":");
        }
    }
    return {};
}

void append_header(const filter_run &run, std::string *out) {
    if (!run.options.header || run.options.count_only || run.options.json) return;
    std::vector<csv_field> fields;
    for (const std::string &h : run.header) fields.push_back({h, false});
    append_row(out, fields.data(), fields.size(), run.rules);
}

// Rows the limit still lets out.
long long rows_left(const filter_run &run) { return run.options.limit - run.kept; }

// A named regular file is split among threads, and so is standard input
// (a pipe too); a named pipe or device, or an empty file, is read by one.
// Under a limit, a stream that is not a file is read by one too, which
// stops reading at the limit's last row, as head does, rather than wait
// for a read on a pipe that pauses.
int thread_count(const filter_run &run) {
    if (run.in->named && run.in->size == 0) return 1;
    os::file_facts facts;
    if (!run.in->named && run.options.limit != no_limit && !(os::facts(run.in->fd, &facts) && facts.regular)) return 1;
    return run.options.jobs ? static_cast<int>(run.options.jobs) : std::min<int>(os::usable_cores(), max_jobs);
}

// The rows through one filter on this thread, a step at a time.
status filter_here(filter_run *run, csv_reader *reader, row_filter *filter, output_sink *out) {
    progress_line progress(run->in->size, run->out.fd);
    status result;
    for (bool finished = false; !finished && result.ok();) {
        const rows_done done = filter->run(reader, out->buffer(), rows_per_step, output_sink::flush_at, rows_left(*run));
        run->rows += done.rows;
        run->kept += done.kept;
        // A decoder reads ahead of its text: progress counts the file's bytes.
        progress.update(run->rows, run->kept, run->in->text->plain() ? reader->bytes_read() : run->in->text->file_bytes());
        finished = done.finished || rows_left(*run) == 0;
        if (!out->maybe_flush()) result = output_failure(*run, out->error());
        else if (!done.problem.ok()) result = input_problem(*run, done);
    }
    progress.finish(run->rows, run->kept);
    return result;
}

// The rows after the header on threads, each block's output written as
// it comes back in order.
status filter_on_threads(filter_run *run, const csv_reader &reader, int jobs, output_sink *out) {
    const bool first_is_data = !run->options.header;
    parallel_input input{run->in->fd,
                         first_is_data ? reader.record_offset() : reader.offset(),
                         run->in->size,
                         first_is_data ? reader.line() : reader.next_line(),
                         run->options.format,
                         jobs,
                         rows_left(*run),
                         nullptr,
                         {}};
    if (!run->in->named) {
        // A stream is read on where the header's reader stopped, after the
        // bytes it already holds.
        input.text = run->in->text.get();
        input.pending = reader.held_from(input.begin);
    } else if (!run->in->text->plain()) {
        // The text is decoded once more from the start, for the threads'
        // reading side, and read on from where the records begin.
        run->parallel_text = std::make_unique<decoded_input>(run->in->fd, true, run->options.encoding);
        rows_done nothing;
        nothing.problem = run->parallel_text->start();
        if (nothing.problem.ok() && !run->parallel_text->skip(input.begin))
            nothing.problem = run->parallel_text->problem().ok() ? status::failed(file_shrank) : run->parallel_text->problem();
        if (!nothing.problem.ok()) return input_problem(*run, nothing);
        input.text = run->parallel_text.get();
    }
    progress_line progress(run->in->size, run->out.fd);
    parallel_filter threads(input, run->module, run->where, run->rules);
    status result;
    for (filtered_block block{}; result.ok() && threads.next(&block);) {
        run->rows += block.done->rows;
        run->kept += block.done->kept;
        progress.update(run->rows, run->kept, block.end_offset);
        if (!out->add(*block.out)) result = output_failure(*run, out->error());
        else if (!block.done->problem.ok()) result = input_problem(*run, *block.done);
    }
    progress.finish(run->rows, run->kept);
    return result;
}

// A later file's first record (*got): its fields in *names; an error
// when it is bad or its read failed.
status first_record(const std::string &name, csv_reader *reader, csv_reader::result *got, std::vector<std::string> *names) {
    *got = reader->next();
    if (*got == csv_reader::malformed) return reader->problem().at(name + ":" + std::to_string(reader->line()) + ": ");
    // Bad data in the text too is a failed read here, unlike in the first file.
    if (*got == csv_reader::read_error)
        return status::failed(name + ": read failed after 0 rows: " + reader->problem().message());
    for (size_t i = 0; i < reader->field_count(); i++) names->emplace_back(reader->fields()[i].text);
    return {};
}

// A later file's header (or, with --no-header, its first record, given
// again as a row): the same names as the first file's, in the same order.
status next_header(filter_run *run, csv_reader *reader) {
    csv_reader::result got;
    std::vector<std::string> names;
    if (status s = first_record(run->in->name, reader, &got, &names); !s.ok()) return s;
    run->leading_blank_lines = 0;
    if (!run->options.header) {
        if (got == csv_reader::record) reader->again();
        if (got == csv_reader::record && reader->field_count() == 1) run->leading_blank_lines = reader->line() - 1;
        return {};
    }
    if (got == csv_reader::end) return status::bad_input(run->in->name + ": no header row");
    if (run->options.unite) {
        run->rules.file_width = names.size();
        if (!columns_from(run->united, names, &run->rules.from_file))
            return status::failed(run->in->name + ": its header changed while the files were read");
        return {};
    }
    if (names != run->first_header)
        return status::bad_input(run->in->name + "'s header (" + column_list(names) + ") differs from " +
                                 run->first_name + "'s (" + column_list(run->first_header) +
                                 "); the files must have the same columns in the same order (or give --union)");
    return {};
}

// One input's rows, after its header; the first input's header is the
// output's.
status filter_file(filter_run *run, bool first, output_sink *out) {
    // A named plain file is read as it was when opened, by one thread or many.
    const bool sized = run->in->named && run->in->size > 0 && run->in->text->plain();
    csv_reader reader(run->in->text.get(), run->options.format, sized ? run->in->size : -1);
    if (status s = first ? start(run, &reader) : next_header(run, &reader); !s.ok()) return s;
    const int jobs = thread_count(*run);
    status result;
    {
        row_filter here(run->module, run->where, run->rules);
        // A bad pattern or escape is an error in the expression: found before the header is written.
        if (status s = here.prepare(); !s.ok()) return s;
        if (first) append_header(*run, out->buffer());
        const rows_done blank = here.empty_rows(run->leading_blank_lines, out->buffer(), rows_left(*run));
        run->rows += blank.rows;
        run->kept += blank.kept;
        if (rows_left(*run) == 0) return {};
        if (jobs == 1) result = filter_here(run, &reader, &here, out);
    }
    if (jobs > 1) result = filter_on_threads(run, reader, jobs, out);
    return result;
}

// --union: the headers of the files after the first, united, read before
// any row is written. Only a regular file can be read twice: a pipe's
// header read here would be gone when its rows are read.
status unite_later_headers(filter_run *run) {
    const std::vector<std::string> &files = run->options.files;
    for (size_t i = 1; i < files.size(); i++) {
        // Looked at by its path: opening a pipe's decoder would read from it.
        os::file_facts facts;
        if (os::path_facts(files[i], &facts) && !facts.regular && !facts.directory)
            return status::bad_input("filter: --union reads every file's header before the first row: " + files[i] +
                                     " is not a regular file, and a pipe can be read only once; save it to a file first");
        input_file in;
        if (status s = open_input(files[i], run->options.encoding, &in); !s.ok()) return s;
        csv_reader reader(in.text.get(), run->options.format);
        csv_reader::result got;
        std::vector<std::string> names;
        if (status s = first_record(in.name, &reader, &got, &names); !s.ok()) return s;
        if (got == csv_reader::end) return status::bad_input(in.name + ": no header row");
        unite(&run->later_names, names);
    }
    return {};
}

// The rows of every input in order, then the count; what was kept before
// a problem is written before it is reported.
status filter_stream(filter_run *run) {
    output_sink out(run->out.fd);
    const std::vector<std::string> &files = run->options.files;
    status result = run->options.unite ? unite_later_headers(run) : status();
    // Once the limit is met, the files after are not opened.
    for (size_t i = 0; result.ok() && i < std::max<size_t>(files.size(), 1) && (i == 0 || rows_left(*run) > 0); i++) {
        if (i > 0) {
            run->in = std::make_unique<input_file>();
            result = open_input(files[i], run->options.encoding, run->in.get());
            if (result.ok() && run->out.fd == 1 && os::same_file(run->in->fd, 1))
                result = status::failed("standard output is the input file (" + run->in->name +
                                        "); writing to it would never end or destroy the input");
            if (!result.ok()) break;
        }
        result = filter_file(run, i == 0, &out);
    }
    if (result.ok() && run->options.count_only) *out.buffer() += std::to_string(run->kept) + "\n";
    // The output remembers its first failure, which outranks the input's.
    if (!out.flush()) return output_failure(*run, out.error());
    return result;
}

// For a bad expression: how to quote the column that the words where it
// failed name in the first file's header (read only then); else empty.
std::string header_hint(const filter_options &options, size_t at) {
    const std::vector<std::string> words = joined_words(options.where, at);
    if (words.empty() || !options.header) return "";
    input_file in;
    if (!open_input(options.files.empty() ? "" : options.files[0], options.encoding, &in).ok()) return "";
    csv_reader reader(in.text.get(), options.format);
    csv_reader::result got;
    std::vector<std::string> header;
    if (!first_record(in.name, &reader, &got, &header).ok()) return "";
    return quoting_hint(header, words);
}

}  // namespace

status run_filter(const rzh_module *module, const std::vector<std::string> &args) {
    filter_run run;
    run.module = module;
    if (status s = read_filter_options(args, &run.options); !s.ok()) return s;
    if (run.options.help) {
        std::fputs(filter_help, stdout);
        return {};
    }
    const auto hint = [&run](size_t at) { return header_hint(run.options, at); };
    if (status s = parse(run.options.where, &run.where, hint); !s.ok()) return s;
    if (status s = open_input(run.options.files.empty() ? "" : run.options.files[0], run.options.encoding, run.in.get());
        !s.ok())
        return s;
    if (status s = open_output(run.options.output, *run.in, &run.out); !s.ok()) return s;
    const status result = filter_stream(&run);
    const status closed = run.out.finish(result.ok());
    return result.ok() ? closed : result;
}

namespace {

const option columns_long_options[] = {
    {"delimiter", required_argument, nullptr, 'd'}, {"tsv", no_argument, nullptr, 't'},
    {"encoding", required_argument, nullptr, 'e'},  {nullptr, 0, nullptr, 0},
};

}  // namespace

status run_columns(const rzh_module *, const std::vector<std::string> &args) {
    filter_options o;
    std::vector<std::string> files;
    const auto take = [&o](int c) {
        if (c == 't') o.format = {'\t', true};
        else if (c == 'e') o.encoding = optarg;
        else if (std::strlen(optarg) == 1 && *optarg != '"') o.format = {*optarg, false};
        else if (std::strcmp(optarg, "\\t") == 0) o.format = {'\t', false};
        else return status::bad_input("columns: --delimiter takes one byte (\\t for a tab), not '" + std::string(optarg) + "'");
        return status{};
    };
    if (status s = scan_options({"columns", "d:t", columns_long_options}, args, take, &files); !s.ok()) return s;
    if (files.size() != 1) return status::bad_input("columns: give one FILE (see columns --help)");
    input_file in;
    if (status s = open_input(files[0], o.encoding, &in); !s.ok()) return s;
    csv_reader reader(in.text.get(), o.format);
    const auto got = reader.next();
    if (got == csv_reader::malformed) return reader.problem().at(in.name + ":" + std::to_string(reader.line()) + ": ");
    // Bad data in the text too is a failed read here.
    if (got == csv_reader::read_error) return status::failed(in.name + ": " + reader.problem().message());
    if (got == csv_reader::end) return status::bad_input(in.name + ": no header row");
    const int width = static_cast<int>(std::to_string(reader.field_count()).size());
    for (size_t i = 0; i < reader.field_count(); i++)
        std::printf("%*zu  %.*s\n", width, i + 1, static_cast<int>(reader.fields()[i].text.size()),
                    reader.fields()[i].text.data());
    return {};
}

}  // namespace cli
