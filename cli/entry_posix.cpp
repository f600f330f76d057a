/*
 * Guards the standard streams, then installs the interrupt handlers, and only then hands the
 * arguments to run().
 */
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/system/interrupt_cleanup.h"
#include "cli/system/standard_streams.h"

int main(int argc, char** argv) {
  ce2bp::cli::guard_standard_streams();
  ce2bp::cli::install_interrupt_handlers();
  ce2bp::cli::WorkingThread main_thread;
  return ce2bp::cli::run(std::vector<std::string>(argv, argv + argc));
}
