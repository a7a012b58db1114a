// The filter's inner loop: records from a reader through the expression,
// the kept ones appended as CSV. One thread runs it over a whole input,
// a step at a time; each worker of a parallel run over its blocks.
#pragma once

#include "cli/csv.h"
#include "cli/evaluator.h"
#include "cli/expression.h"
#include "cli/status.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// What a row must look like and how a kept one is written.
struct row_rules {
    size_t width = 0;                   // fields in the header (with --union, the united one)
    // --union, for a file whose columns are not the united header's: for
    // each column of that, the field of the file's rows holding it (-1:
    // none, read as empty); empty otherwise. Such rows have file_width fields.
    std::vector<int> from_file;
    size_t file_width = 0;
    bool allow_ragged = false;
    bool count_only = false;
    bool invert = false;                // keep the rows for which the condition is false or unknown
    dialect format;
    std::vector<int> selected;          // the output's columns; empty: every field
    // JSON Lines: each output column's key, written ("name":); empty: CSV or TSV.
    std::vector<std::string> json_keys;
};

// What one step of rows did.
struct rows_done {
    long long rows = 0, kept = 0;
    bool finished = false;              // the input ended, or problem stopped it
    // A bad record (bad_input, at line), or a failed read: the reader's
    // problem (failed, or bad_input for bad data in a decoded input).
    status problem;
    // A bad record's first line, as the reader counts them; 0 for bad
    // data in a decoded input, which is no record's.
    long line = 0;
};

// Appends one record's fields (those selected, or all count of them).
void append_row(std::string *out, const csv_field *fields, size_t count, const row_rules &rules);

// One thread's filter: the shared bound expression, its own evaluator.
class row_filter {
public:
    row_filter(const rzh_module *module, const expression &e, const row_rules &rules)
        : rules_(rules), eval_(module, e) {}
    // The evaluator's compiling of the LIKE patterns.
    status prepare() { return eval_.prepare(); }
    // Filters records of reader, appending kept ones to *out, until the
    // input ends or a record is bad, or sooner: after max_rows rows, once
    // *out holds out_limit bytes or once max_kept rows (at least one) are kept.
    rows_done run(csv_reader *reader, std::string *out, long long max_rows = LLONG_MAX,
                  size_t out_limit = SIZE_MAX, long long max_kept = LLONG_MAX);
    // count rows of one empty field (blank lines of a one-column input that
    // came before its first record, read before its width was known), up
    // to max_kept of them kept.
    rows_done empty_rows(long long count, std::string *out, long long max_kept = LLONG_MAX);

private:
    const csv_field *fit_row(const csv_field *fields, size_t count, status *problem);

    const row_rules &rules_;
    evaluator eval_;
    std::vector<csv_field> padded_;
};

}  // namespace cli
