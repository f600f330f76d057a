#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/interrupt_cleanup.h"
#include "cli/standard_streams.h"

int main(int argc, char** argv) {
  ce2bp::cli::guard_standard_streams();
  ce2bp::cli::install_interrupt_handlers();
  int status = ce2bp::cli::run(std::vector<std::string>(argv, argv + argc));
  ce2bp::cli::stop_if_interrupted();
  return status;
}
