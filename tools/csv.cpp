/*
 * Reads CSV from a stdio stream one record at a time and turns records back into text. Bytes come
 * through get(), which refills a fixed buffer, and next() keeps one byte of lookahead in c, so
 * that the comma, line break or end of file ending a field also decides what follows. Buffer
 * position and line count persist between calls, so a caller loops on next() while it returns
 * record.
 */
#include "tools/csv.h"

namespace cli {

int csv_reader::get() {
    if (at_ == size_) {
        size_ = std::fread(buffer_, 1, sizeof buffer_, in_);
        at_ = 0;
        bytes_ += static_cast<long long>(size_);
        if (size_ == 0) return EOF;
    }
    return static_cast<unsigned char>(buffer_[at_++]);
}

csv_reader::result csv_reader::next(std::vector<std::string> *fields, std::string *error) {
    fields->clear();
    record_line_ = line_;
    int c = get();
    if (c == EOF) return std::ferror(in_) ? read_error : end;
    std::string field;
    for (;;) {
        if (c == '"') {
            for (;;) {
                c = get();
                if (c == EOF) {
                    if (std::ferror(in_)) return read_error;
                    *error = "unterminated quoted field";
                    return malformed;
                }
                if (c == '\n') line_++;
                // In "a""b" the second inner quote is read here and appended once; another byte
                // ends the field and is checked below as its delimiter.
                if (c == '"') {
                    c = get();
                    if (c != '"') break;
                }
                field += static_cast<char>(c);
            }
            if (c != ',' && c != '\n' && c != '\r' && c != EOF) {
                *error = "unexpected character after a closing quote";
                return malformed;
            }
        } else {
            while (c != ',' && c != '\n' && c != '\r' && c != EOF) {
                if (c == '"') {
                    *error = "quote inside an unquoted field";
                    return malformed;
                }
                field += static_cast<char>(c);
                c = get();
            }
        }
        fields->push_back(std::move(field));
        field.clear();
        if (c == ',') {
            c = get();
            continue;
        }
        if (c == '\r') {
            c = get();
            // A final carriage return at the end of the file still closes the record.
            if (c != '\n' && c != EOF) {
                *error = "carriage return without a line feed";
                return malformed;
            }
        }
        if (c == '\n') line_++;
        // EOF also stands for a failed read, so a cut-off last record is not returned as complete.
        if (c == EOF && std::ferror(in_)) return read_error;
        return record;
    }
}

void append_record(std::string *out, const std::vector<std::string> &fields) {
    for (size_t i = 0; i < fields.size(); i++) {
        if (i) *out += ',';
        const std::string &f = fields[i];
        if (f.find_first_of(",\"\r\n") == std::string::npos) {
            *out += f;
            continue;
        }
        *out += '"';
        for (char ch : f) {
            // Doubles the quote, the form next() folds back into one.
            if (ch == '"') *out += '"';
            *out += ch;
        }
        *out += '"';
    }
    *out += '\n';
}

}  // namespace cli
