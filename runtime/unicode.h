// Unicode case mapping and accent removal, taken from ICU (libicu-dev)
// rather than tables of our own: ICU gives the full mappings
// (upper('straße') is 'STRASSE', case folding maps 'ß' to 'ss') and the
// canonical decompositions, and follows each Unicode release. Every
// mapping works on UTF-8 and keeps a byte that is not part of a valid
// character as it is, so no text is lost or replaced.
//
// The one copy of these mappings: the tool's lower(), upper(), unaccent()
// and ILIKE call it here, the database extensions through rzh_case_fold,
// so that a case-insensitive match answers the same everywhere.
//
// A build without ICU has none of them (available() is false, map()
// refuses).
#pragma once

#include <string>
#include <string_view>

namespace rzh::unicode {

enum class mapping {
    lower,          // full lower-case mapping, root locale
    upper,          // full upper-case mapping, root locale ('ß' to 'SS')
    fold,           // full case folding: what ILIKE compares ('ß' and 'SS' both to 'ss')
    unaccent,       // canonical decomposition, nonspacing marks (Mn) dropped, recomposed
};

// Whether this build has the mappings.
bool available();

// The library's version ("74.2"), "" without one.
std::string library_version();

// Writes the mapping of text to *out (replacing what it held); false only
// when the build has no mappings.
bool map(mapping how, std::string_view text, std::string *out);

// The folding of text into out[0, capacity): its length, or -1 when the
// build has no mappings; a length above capacity means nothing usable was
// written. The length is at most RZH_CASE_FOLD_GROWTH times the text's: one
// character folds to at most three times its bytes (U+0390, two bytes, to
// three characters of six), and folding looks at no neighbour.
long fold_into(std::string_view text, char *out, size_t capacity);

}  // namespace rzh::unicode
