// Regular expressions for ~, !~ and regexp_like(), through RE2 (libre2-dev):
// its matching takes time linear in the text whatever the pattern (no
// backtracking), and one compiled pattern may be searched by many threads
// at once, so the expression compiles each constant pattern once and every
// worker shares it.
//
// A build without RE2 has none (available() is false, compile() refuses);
// the tool then names the package when an expression asks for a match.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace cli::regex {

class pattern;

// How a pattern is read: the flags of regexp_like(x, 're', 'flags').
struct options {
    bool case_insensitive = false;      // i (c turns it back off)
    bool newline_sensitive = false;     // n or m: . stops at a line break, ^ and $ match at each line
};

// What compiling a pattern found wrong: RE2's reason, and the byte offset
// in the pattern it concerns.
struct compile_error {
    std::string message;
    size_t at = 0;
};

// Whether this build has regular expressions.
bool available();

// Why it has not: the library to install, for a message.
const char *missing();

// The library, for --version.
std::string library_version();

// Reads a flags text into *out; false (and *error, *at: the bad flag)
// for a flag it does not know.
bool read_flags(std::string_view flags, options *out, compile_error *error);

// The compiled pattern, or null (and *error).
std::shared_ptr<const pattern> compile(std::string_view text, const options &how, compile_error *error);

// Whether the pattern matches somewhere in text (unanchored, as SQL's ~).
bool search(const pattern &p, std::string_view text);

}  // namespace cli::regex
