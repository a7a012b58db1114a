// A filter run over a regular file on several threads.
//
// One thread reads the file in blocks that end at record boundaries. It
// finds them by following quotes as the reader does (a quote opens a
// quoted field only where a field starts; a doubled quote inside one is
// data), so a quoted line break never ends a block. Workers filter the
// blocks, each with its own evaluator over the one bound expression, into
// their own output; the caller takes the blocks back in input order. A
// block wakes a sleeping worker only when the running ones have more than
// they will take, so when the reading is what bounds the speed the workers
// it cannot keep busy sleep instead of taking turns with it: one per core
// then costs nothing against fewer.
// Output, counts and the line an error names are those of a one-thread
// run: the first bad record in input order ends the run, as it would have
// ended it there. With a limit, the run ends at the limit's last kept row,
// as one thread's would: a block holding it is filtered again up to that
// row, and until the rows come back the reader is let only a few blocks
// ahead, so a limit met early reads little of the input.
#pragma once

#include "cli/expression.h"
#include "cli/rows.h"

#include <memory>
#include <string>

namespace cli {

class decoded_input;

struct parallel_input {
    int fd;
    long long begin, end;               // the records' bytes in the file
    long first_line;                    // the line at begin
    dialect format;
    int jobs;
    long long limit;                    // rows kept at most (LLONG_MAX: no limit)
    // A compressed or encoded file: its text, read on from where the
    // records begin, in place of the file's bytes [begin, end). On standard
    // input, the text read on after the bytes the header's reader already
    // holds (pending), which come first.
    decoded_input *text = nullptr;
    std::string_view pending;
};

// A block filtered, as the caller sees it.
struct filtered_block {
    const std::string *out;             // the kept rows, as CSV
    const rows_done *done;              // its counts; a bad record's line counted in the whole file
    long long end_offset;               // in the file, after the block
};

class parallel_filter {
public:
    // Starts the threads; e and rules outlive the filter.
    parallel_filter(const parallel_input &input, const rzh_module *module, const expression &e,
                    const row_rules &rules);
    // Stops the threads, whether or not every block was taken.
    ~parallel_filter();
    parallel_filter(const parallel_filter &) = delete;
    parallel_filter &operator=(const parallel_filter &) = delete;

    // The next block in input order once it is filtered, valid until the
    // next call; false after the last (or after one with a problem, or
    // the one that met the limit).
    bool next(filtered_block *block);

private:
    class run;
    std::unique_ptr<run> run_;
};

}  // namespace cli
