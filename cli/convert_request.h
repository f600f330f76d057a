// What a convert command line asks for, once parsed.
#pragma once

#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/output_format.h"

namespace ce2bp::cli {

// What becomes of an output whose name a file already has.
enum class ExistingOutput {
  Refuse,        // the file fails: already exists
  Replace,       // --force
  Keep,          // --skip-existing: kept, and the file counts as done
  ReplaceOlder,  // --update: replaced when older than its input, else kept
};

struct ConvertRequest {
  std::vector<std::string> inputs;  // "-": standard input
  std::string output;               // IN OUT form: OUT, "-" for standard output
  std::string output_directory;     // FILE... -o DIR form
  bool beside_inputs = false;       // each output in its input's folder
  OutputFormat format = OutputFormat::Bmp;
  ExistingOutput existing = ExistingOutput::Refuse;
  bool recursive = false;           // folders among the inputs are walked
  unsigned jobs_at_once = 1;
  Verbosity verbosity = Verbosity::Normal;
};

}  // namespace ce2bp::cli
