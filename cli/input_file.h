// An input as every command takes it: a path, or "-" for standard input,
// looked at before the plug-in is asked to open it.
#pragma once

#include <string>

#include "cli/system.h"

namespace ce2bp::cli {

class InputFile {
 public:
  // Copies standard input for "-", then probes the file unless `known`
  // already holds its probe. Empty when it is a regular file that could be
  // read, else why not, in words.
  std::string open(const std::string& path, const InputProbe* known = nullptr);

  // What the probe and the plug-in open: the path, or the copy's.
  const std::string& source() const { return source_; }
  const InputProbe& probe() const { return probe_; }

 private:
  StandardInputFile standard_input_;
  std::string source_;
  InputProbe probe_;
};

}  // namespace ce2bp::cli
