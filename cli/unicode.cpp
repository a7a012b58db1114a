#include "cli/unicode.h"

namespace cli::unicode {

const char *missing() {
    return available() ? "" : "this ruraziz-host was built without ICU (Debian: libicu-dev)";
}

std::string library_version() {
    if (!available()) return "no lower(), upper(), unaccent(), ILIKE (built without libicu-dev)";
    return "lower(), upper(), unaccent(), ILIKE (ICU " + rzh::unicode::library_version() + ")";
}

}  // namespace cli::unicode
