// Records of every shape, written as CSV by a plain writer here, and the
// same records as the tool writes them back: the input of the tests that
// read across buffer and block boundaries.
#pragma once

#include "tests/tool/csv_writer.h"

#include <random>
#include <string>

namespace {

struct random_table {
    std::string csv;                    // as written, quoted anyhow
    std::string expected;               // as the tool writes it back
    int with_quote = 0;                 // records with a quote in f
};

random_table make_random_table(unsigned seed, int rows) {
    std::mt19937 random(seed);
    const std::string pieces[] = {"a", "Bo", ",", "\"", "\n", "\r\n", " ", "ü", "12", "x\"y", "long text here"};
    random_table t{"id,f,g\n", "id,f,g\n"};
    for (int row = 0; row < rows; row++) {
        std::string line = std::to_string(row), out = line;
        for (int column = 0; column < 2; column++) {
            std::string field;
            for (unsigned n = random() % 40; n > 0; n--) field += pieces[random() % 11];
            if (field.empty()) field += 'e';      // an empty field would be NULL, not kept by "f is not null"
            const bool must_quote = field.find_first_of(",\"\r\n") != std::string::npos;
            const bool may_stay_bare = field[0] != '"' && field.find_first_of(",\r\n") == std::string::npos;
            std::string written = csv_writer::csv_field(field);
            if (!must_quote && random() % 3 == 0) written = "\"" + field + "\"";
            if (must_quote && may_stay_bare && random() % 2) written = field;   // 5'10" as it comes
            if (column == 0 && field.find('"') != std::string::npos) t.with_quote++;
            line += ',';
            line += written;
            out += ',';
            out += csv_writer::csv_field(field);
        }
        t.csv += line + (random() % 2 ? "\r\n" : "\n");
        if (random() % 50 == 0) t.csv += "\n";          // blank lines are skipped
        t.expected += out + "\n";
    }
    return t;
}

}  // namespace
