// What a convert command line asks for, once parsed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/batch/output_format.h"
#include "cli/terminal/console.h"
#include "cli/writing/palette_choice.h"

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
  // Empty when each input's own kind decides (FILE... -o DIR without --to):
  // a 2bp becomes a BMP, a PNG or another BMP a 2bp.
  std::optional<OutputFormat> format = OutputFormat::Bmp;
  // What a 2bp becomes when its own kind decides (pictures dropped on
  // ce2bp.exe become PNGs, which Windows shows).
  OutputFormat from_two_bit = OutputFormat::Bmp;
  // Said after "kept OUT: it exists" under --verbose: how to convert
  // again.
  std::string kept_advice;
  PaletteChoice two_bit;  // the colours of 2bp outputs
  ExistingOutput existing = ExistingOutput::Refuse;
  bool recursive = false;           // folders among the inputs are walked
  bool preserve = false;            // each output takes its input's times
  unsigned jobs_at_once = 1;
  Verbosity verbosity = Verbosity::Normal;
};

}  // namespace ce2bp::cli
