/*
 * Prints a failed status to standard error and returns its exit code.
 */
#include "cli/status.h"

#include <cstdio>

namespace cli {

int report(const status &s) {
    if (!s.ok()) std::fprintf(stderr, "ruraziz-host: %s\n", s.message().c_str());
    return s.code();
}

}  // namespace cli
