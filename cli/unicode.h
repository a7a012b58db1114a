// Unicode case mapping and accent removal for lower(), upper(), unaccent()
// and ILIKE, taken from ICU (libicu-dev) rather than tables of our own:
// ICU gives the full mappings (upper('straße') is 'STRASSE', case folding
// maps 'ß' to 'ss') and the canonical decompositions, and follows each
// Unicode release. Every mapping works on UTF-8 and keeps a byte that is
// not part of a valid character as it is, so no text is lost or replaced.
//
// A build without ICU has none of these (available() is false, map()
// refuses); the tool then names what is missing when an expression asks
// for one of them.
#pragma once

#include <string>
#include <string_view>

namespace cli::unicode {

enum class mapping {
    lower,          // full lower-case mapping, root locale
    upper,          // full upper-case mapping, root locale ('ß' to 'SS')
    fold,           // full case folding: what ILIKE compares ('ß' and 'SS' both to 'ss')
    unaccent,       // canonical decomposition, nonspacing marks (Mn) dropped, recomposed
};

// Whether this build has the mappings.
bool available();

// Why it has not: the library to install, for a message.
const char *missing();

// The name of the library and its version, for --version.
std::string library_version();

// Writes the mapping of text to *out (replacing what it held); false only
// when the build has no mappings.
bool map(mapping how, std::string_view text, std::string *out);

}  // namespace cli::unicode
