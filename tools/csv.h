// Streaming CSV: a header row, then records; quoted fields with doubled
// quotes (which may hold commas and line breaks); LF or CRLF.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace cli {

class csv_reader {
public:
    explicit csv_reader(FILE *in) : in_(in) {}
    enum result { record, end, malformed, read_error };
    // Reads the next record into fields; on malformed, error says why.
    result next(std::vector<std::string> *fields, std::string *error);
    long line() const { return record_line_; }   // first line of the last record
    long long bytes_read() const { return bytes_; }

private:
    int get();
    FILE *in_;
    char buffer_[1 << 16];
    size_t size_ = 0, at_ = 0;
    long line_ = 1, record_line_ = 0;
    long long bytes_ = 0;
};

// Appends one record as CSV, quoting the fields that need it.
void append_record(std::string *out, const std::vector<std::string> &fields);

}  // namespace cli
