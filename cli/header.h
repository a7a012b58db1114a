// The filter's header: the names read (or made, for a file without one),
// repeated names told apart, and the output's columns chosen from them.
#pragma once

#include "cli/status.h"

#include <string>
#include <vector>

namespace cli {

// c1, c2, ...: the columns of a file without a header.
std::string generated_name(size_t index);

// A name repeated in the header (the same bytes; letter case makes another
// name) becomes name_2, name_3, ... (one not in the header) so that each
// column can be named; one warning on standard error says which.
void rename_repeated(std::vector<std::string> *header, const std::string &input_name);

// Advice for a header read as one column that holds another common
// delimiter (most likely split by that one); else empty.
std::string delimiter_hint(const std::vector<std::string> &header, char delimiter);

// --union: adds to *united the names of names it lacks (a name repeated in
// names is added as often as it is repeated there), in their order.
void unite(std::vector<std::string> *united, const std::vector<std::string> &names);
// For each column of united, the index in names of the same name (its
// same repetition), or -1; empty when names is united itself. False when
// names has a column united lacks.
bool columns_from(const std::vector<std::string> &united, const std::vector<std::string> &names, std::vector<int> *from);

// --columns: each item of list a name, else a 1-based position.
status select_columns(const std::vector<std::string> &header, const std::string &list, const std::string &input_name,
                      std::vector<int> *selected);

}  // namespace cli
