// Where ruraziz-host finds the module and the bundled sample. Both are
// looked up relative to the program's own directory, so a build tree, an
// installed prefix and a moved or packaged prefix all work.

#pragma once

#include <string>

namespace cli {

// The module to load when --module is not given.
std::string default_module_path();
// The bundled sample of people that filter reads from a terminal.
std::string bundled_sample_path();

}  // namespace cli
