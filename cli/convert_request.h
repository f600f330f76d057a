// What a convert command line asks for, once parsed.
#pragma once

#include <string>
#include <vector>

#include "cli/output_format.h"

namespace ce2bp::cli {

struct ConvertRequest {
  std::vector<std::string> inputs;  // "-": standard input
  std::string output;               // IN OUT form: OUT, "-" for standard output
  std::string output_directory;     // FILE... -o DIR form
  OutputFormat format = OutputFormat::Bmp;
  bool force = false;
  bool recursive = false;           // folders among the inputs are walked
  unsigned jobs = 1;
};

}  // namespace ce2bp::cli
