// Named temporary files that an interrupt (SIGINT, SIGTERM, SIGHUP; Ctrl-C
// or Ctrl-Break on Windows) must not leave behind. The handler removes every
// name still registered and then lets the interrupt end the process as it
// would have.
#pragma once

#include <functional>
#include <string>

namespace ce2bp::cli {

// Installs the handlers; called once before any temporary is made.
void remove_temporaries_on_interrupt();

// Registers `name` before the file is made; answers a slot for forget().
int remember_temporary(const std::string& name);
// The file is gone or has been put in place: the handler leaves it alone.
void forget_temporary(int slot);

#ifndef _WIN32
// Makes a file under a fresh name `prefix` + 16 hex digits, registering the
// name before the file exists so that no interrupt can find it unknown.
// `make` makes the file at the name given and answers 0 or an errno; on
// EEXIST another name is tried. Answers 0 with the name and its slot, or the
// errno (EEXIST when no free name was found).
int make_remembered_temporary(const std::string& prefix,
                              const std::function<int(const std::string&)>& make,
                              std::string* name, int* slot);
#else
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
