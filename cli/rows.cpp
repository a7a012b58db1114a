#include "cli/rows.h"

#include "cli/json.h"

#include <algorithm>

namespace cli {

namespace {

void append_json_row(std::string *out, const csv_field *fields, size_t count, const row_rules &rules) {
    const size_t n = rules.selected.empty() ? count : rules.selected.size();
    *out += '{';
    for (size_t i = 0; i < n; i++) {
        if (i) *out += ',';
        // The prepared keys already carry their colon. With three keys and no selection, a fourth
        // field (i = 3) gets the key c4.
        if (i < rules.json_keys.size()) {
            *out += rules.json_keys[i];
        } else {                        // a long row's field past the header
            std::string key(1, 'c');
            key += std::to_string(i + 1);
            append_json_string(out, key);
            *out += ':';
        }
        append_json_value(out, fields[rules.selected.empty() ? i : static_cast<size_t>(rules.selected[i])].text);
    }
    *out += "}\n";
}

}  // namespace

void append_row(std::string *out, const csv_field *fields, size_t count, const row_rules &rules) {
    if (!rules.json_keys.empty()) return append_json_row(out, fields, count, rules);
    const size_t n = rules.selected.empty() ? count : rules.selected.size();
    // In TSV, a blank line: no TSV reader takes "" for an empty field.
    if (n == 1 && !rules.format.tsv && fields[rules.selected.empty() ? 0 : static_cast<size_t>(rules.selected[0])].text.empty()) {
        *out += lone_empty_field;
        *out += '\n';
        return;
    }
    for (size_t i = 0; i < n; i++) {
        if (i) *out += rules.format.delimiter;
        append_field(out, fields[rules.selected.empty() ? i : static_cast<size_t>(rules.selected[i])], rules.format);
    }
    *out += '\n';
}

// The fields of a record the expression may read: short rows padded with
// empty fields when ragged rows are allowed; null (and *problem) otherwise.
// With --union, a file's fields in the united header's order.
const csv_field *row_filter::fit_row(const csv_field *fields, size_t count, status *problem) {
    const bool moved = !rules_.from_file.empty();
    const size_t width = moved ? rules_.file_width : rules_.width;
    // These rows are returned without a copy, and a long one keeps its extra fields.
    if (!moved && (count == width || (rules_.allow_ragged && count > width))) return fields;
    if (count != width && !rules_.allow_ragged) {
        *problem = status::bad_input("expected " + std::to_string(width) + " fields, found " + std::to_string(count) +
                                     (moved ? std::string() : " (--allow-ragged pads short rows and keeps long ones)"));
        return nullptr;
    }
    if (moved) {
        padded_.clear();
        // With from_file {1, -1, 0}, a row a,b becomes b, empty, a.
        for (const int from : rules_.from_file) padded_.push_back(from < 0 ? csv_field{{}, true} : fields[from]);
        return padded_.data();
    }
    // Only a short row with ragged rows allowed gets here: two fields at width 4 gain two empty
    // ones.
    padded_.assign(fields, fields + count);
    padded_.resize(rules_.width, csv_field{{}, true});
    return padded_.data();
}

rows_done row_filter::empty_rows(long long count, std::string *out, long long max_kept) {
    rows_done n;
    const csv_field empty[] = {{{}, true}};
    for (; n.rows < count && n.kept < max_kept; n.rows++) {
        if ((eval_.holds(empty) == truth::yes) == rules_.invert) continue;
        n.kept++;
        if (!rules_.count_only) append_row(out, empty, 1, rules_);
    }
    return n;
}

rows_done row_filter::run(csv_reader *reader, std::string *out, long long max_rows, size_t out_limit,
                          long long max_kept) {
    rows_done n;
    if ((rules_.from_file.empty() ? rules_.width : rules_.file_width) == 1) reader->keep_blank_lines();
    // Rows of this many fields are read as they are (none, when --union moves them).
    const size_t as_read = rules_.from_file.empty() ? rules_.width : SIZE_MAX;
    for (;;) {
        if (n.rows >= max_rows || out->size() >= out_limit) return n;
        const auto got = reader->next();
        if (got == csv_reader::end) break;
        if (got == csv_reader::read_error) {
            n.problem = reader->problem();
            break;
        }
        if (got == csv_reader::malformed) {
            n.problem = reader->problem();
            n.line = reader->line();
            break;
        }
        const size_t count = reader->field_count();
        const csv_field *row = count == as_read ? reader->fields() : fit_row(reader->fields(), count, &n.problem);
        if (!row) {
            n.line = reader->line();
            break;
        }
        n.rows++;
        const truth t = eval_.holds(row);
        if (!eval_.problem().ok()) {
            n.problem = eval_.problem();
            n.line = reader->line();
            break;
        }
        if ((t == truth::yes) != rules_.invert) {
            n.kept++;
            if (!rules_.count_only) append_row(out, row, std::max(count, rules_.width), rules_);
            if (n.kept == max_kept) return n;
        }
    }
    n.finished = true;
    return n;
}

}  // namespace cli
