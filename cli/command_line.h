// The command as a whole, started by main() natively and by wmain() on
// Windows once each has the arguments in UTF-8.
#pragma once

#include <string>
#include <vector>

namespace ce2bp::cli {

// Runs the command line `arguments` (the program's name first); answers the
// exit status: 0, 1 when a file failed, 2 for a mistake in the command line.
int run(std::vector<std::string> arguments);

}  // namespace ce2bp::cli
