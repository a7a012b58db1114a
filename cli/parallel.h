// A filter run over a regular file on several threads.
//
// One thread reads the file in blocks that end at record boundaries. It
// finds them by following quotes as the reader does (a quote opens a
// quoted field only where a field starts; a doubled quote inside one is
// data), so a quoted line break never ends a block. Workers filter the
// blocks, each with its own expression and pool, into their own output;
// the calling thread writes the outputs in input order. Output, counts and
// the line an error names are those of a one-thread run: blocks are
// handed back in order, and the first bad record in input order ends the
// run, as it would have ended it there.
#pragma once

#include "cli/csv.h"
#include "cli/rows.h"

#include <functional>
#include <memory>
#include <string>

namespace cli {

// One worker's filter: its own expression, evaluator and pool.
class block_filter {
public:
    virtual ~block_filter() = default;
    virtual rows_outcome run(csv_reader *reader, std::string *out) = 0;
};

// Where the calling thread puts each block's output, in order; false to
// stop the run (the output failed).
class ordered_sink {
public:
    virtual bool write(const std::string &rows, const rows_outcome &so_far, long long bytes_done) = 0;

protected:
    ~ordered_sink() = default;
};

class decoded_input;

struct parallel_input {
    int fd;
    long long begin, end;               // the records' bytes in the file
    long first_line;                    // the line at begin
    char delimiter;
    int jobs;
    // A compressed or encoded file: its text, read on from where the
    // records begin, in place of the file's bytes [begin, end).
    decoded_input *text = nullptr;
};

// Totals as a one-thread run over [begin, end) would give them, with a bad
// record's line counted in the whole file. make is called once on each
// worker thread.
rows_outcome filter_in_parallel(const parallel_input &input,
                                const std::function<std::unique_ptr<block_filter>()> &make,
                                ordered_sink *sink);

}  // namespace cli
