// What the command-line host needs from the operating system, the same on
// every platform: UTF-8 arguments and file names, byte-exact standard
// streams (the tool writes "\n" line ends everywhere), and where the
// program itself lives.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace cli {

extern const char module_file_name[];       // the module's file name on this platform

// The arguments after the program name, as UTF-8.
std::vector<std::string> program_arguments(int argc, char **argv);
// Standard input and output pass bytes unchanged (no line-end translation).
void use_binary_streams();
// The directory of the running program, ending in its separator; empty if unknown.
std::string program_directory();
// fopen with a UTF-8 file name.
FILE *open_file(const std::string &path, const char *mode);
// Whether the file of that UTF-8 name can be opened for reading.
bool is_readable(const std::string &path);

}  // namespace cli
