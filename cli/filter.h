// The filter command: CSV rows in, the rows a WHERE expression keeps out.
#pragma once

#include "cli/status.h"

#include <ruraziz/host.h>

#include <string>
#include <vector>

namespace cli {

// args follow the command name.
status run_filter(const rzh_module *module, const std::vector<std::string> &args);

// The columns command: a file's header with the column numbers --columns
// and --exclude take.
status run_columns(const rzh_module *module, const std::vector<std::string> &args);

}  // namespace cli
