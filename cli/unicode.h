// The tool's lower(), upper(), unaccent() and ILIKE: the runtime's
// Unicode mappings (runtime/unicode.h), the one copy the database
// extensions fold with too, and what the tool says about them.
//
// A build without ICU has none of these (available() is false, map()
// refuses); the tool then names what is missing when an expression asks
// for one of them.
#pragma once

#include "runtime/unicode.h"

#include <string>

namespace cli::unicode {

using rzh::unicode::available;
using rzh::unicode::map;
using rzh::unicode::mapping;

// Why the mappings are missing: the library to install, for a message.
const char *missing();

// What the mappings give and the library's version, for --version.
std::string library_version();

}  // namespace cli::unicode
