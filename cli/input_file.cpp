/*
 * Turns an input name into a path that has been probed, and the probe's outcome into an error
 * text, empty for a regular file.
 */
#include "cli/input_file.h"

namespace ce2bp::cli {

std::string InputFile::open(const std::string& path, const InputProbe* known) {
  source_ = path;
  if (path == "-") {
    std::string error = standard_input_.copy();
    if (!error.empty()) return error;
    source_ = standard_input_.path();
  }
  // A probe the caller passes in is taken as it stands, and the path is not probed again.
  probe_ = known != nullptr ? *known : probe_input(source_);
  switch (probe_.kind) {
    case InputProbe::Kind::Regular: return std::string();
    case InputProbe::Kind::NotRegular: return "not a regular file";
    case InputProbe::Kind::CannotOpen: break;
  }
  return "cannot open: " + probe_.reason;
}

}  // namespace ce2bp::cli
