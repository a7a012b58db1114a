// The filter's inner loop: records from a reader through the expression,
// the kept ones appended as CSV. One thread runs it over a whole input;
// each worker of a parallel run over its blocks.
#pragma once

#include "cli/csv.h"
#include "cli/expression.h"

#include <string>
#include <vector>

namespace cli {

// What a row must look like and how a kept one is written.
struct row_rules {
    size_t width = 0;                   // fields in the header
    bool allow_ragged = false;
    bool count_only = false;
    char delimiter = ',';
    std::vector<int> selected;          // the output's columns; empty: every field
};

struct rows_outcome {
    enum how { input_end, bad_record, read_error, stopped };
    how end = input_end;
    long long rows = 0, kept = 0;
    std::string error;                  // bad_record: why
    long line = 0;                      // bad_record: its first line
};

// Told of every row; returns false to stop the run (its output failed).
class row_observer {
public:
    virtual bool after_row(const rows_outcome &so_far, long long bytes) = 0;

protected:
    ~row_observer() = default;
};

// Appends one record's fields (those selected, or all count of them).
void append_row(std::string *out, const csv_field *fields, size_t count, const row_rules &rules);

// Runs the records of reader (its current one first when first_is_data)
// until the input ends or a record is bad; observer may be null.
rows_outcome filter_rows(csv_reader *reader, const row_rules &rules, expr *root, evaluator *eval,
                         bool first_is_data, std::string *out, row_observer *observer);

}  // namespace cli
