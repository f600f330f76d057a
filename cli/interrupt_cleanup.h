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

#ifdef _WIN32
// An output's handle, marked for deletion until the output is complete,
// that the handler closes.
int remember_open_output(void* handle);
// Takes the handle back to put the complete file in place, and keeps the
// handler waiting until end_keeping_output(); false, with nothing to end,
// when the handler has already closed it.
bool begin_keeping_output(int slot);
void end_keeping_output();
// Takes the handle back to close it; false when the handler already did.
bool forget_open_output(int slot);
#endif

}  // namespace ce2bp::cli
