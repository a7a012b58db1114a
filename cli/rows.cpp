#include "cli/rows.h"

#include <algorithm>

namespace cli {

void append_row(std::string *out, const csv_field *fields, size_t count, const row_rules &rules) {
    const size_t n = rules.selected.empty() ? count : rules.selected.size();
    for (size_t i = 0; i < n; i++) {
        if (i) *out += rules.delimiter;
        append_field(out, fields[rules.selected.empty() ? i : static_cast<size_t>(rules.selected[i])], rules.delimiter);
    }
    *out += '\n';
}

namespace {

// The fields of a record the expression may read: short rows padded with
// empty fields when ragged rows are allowed; null (and *error) otherwise.
const csv_field *fit_row(const row_rules &rules, const csv_field *fields, size_t count,
                         std::vector<csv_field> *padded, std::string *error) {
    if (count == rules.width || (rules.allow_ragged && count > rules.width)) return fields;
    if (!rules.allow_ragged) {
        *error = "expected " + std::to_string(rules.width) + " fields, found " + std::to_string(count) +
                 " (--allow-ragged pads short rows and keeps long ones)";
        return nullptr;
    }
    padded->assign(fields, fields + count);
    padded->resize(rules.width, csv_field{{}, true});
    return padded->data();
}

}  // namespace

rows_outcome filter_rows(csv_reader *reader, const row_rules &rules, expr *root, evaluator *eval,
                         bool first_is_data, std::string *out, row_observer *observer) {
    rows_outcome n;
    std::vector<csv_field> padded;
    for (bool have = first_is_data;; have = false) {
        const auto status = have ? csv_reader::record : reader->next(&n.error);
        if (status == csv_reader::end) return n;
        if (status == csv_reader::read_error) {
            n.end = rows_outcome::read_error;
            return n;
        }
        const size_t count = reader->field_count();
        const csv_field *row = status == csv_reader::record ? fit_row(rules, reader->fields(), count, &padded, &n.error) : nullptr;
        if (row) n.rows++;
        const truth t = row ? eval->holds(root, row, &n.error) : truth::no;
        if (!n.error.empty()) {
            n.end = rows_outcome::bad_record;
            n.line = reader->line();
            return n;
        }
        if (t == truth::yes) {
            n.kept++;
            if (!rules.count_only) append_row(out, row, std::max(count, rules.width), rules);
        }
        if (observer && !observer->after_row(n, reader->bytes_read())) {
            n.end = rows_outcome::stopped;
            return n;
        }
    }
}

}  // namespace cli
