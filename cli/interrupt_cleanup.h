// Named temporary files that an interrupt (SIGINT, SIGTERM, SIGHUP; Ctrl-C
// or Ctrl-Break on Windows) must not leave behind. The handler removes every
// name still registered and then lets the interrupt end the process as it
// would have.
#pragma once

#include <string>

namespace ce2bp::cli {

// Installs the handlers; called once before any temporary is made.
void remove_temporaries_on_interrupt();

// Registers `name` before the file is made; answers a slot for forget().
int remember_temporary(const std::string& name);
// The file is gone or has been put in place: the handler leaves it alone.
void forget_temporary(int slot);

}  // namespace ce2bp::cli
