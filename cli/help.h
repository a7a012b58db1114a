// The help texts of ruraziz-host: the program's and each command's.
#pragma once

namespace cli {

extern const char usage[];
extern const char filter_help[];

// The help of the command of that name; null when there is none.
const char *command_help(const char *name);

}  // namespace cli
