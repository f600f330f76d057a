// The options of `ce2bp convert`, declared on the command line and settled
// into a ConvertRequest once it is parsed: the operands, the output format
// and folder, what to do with outputs that exist, and the 2bp's colours.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "cli/batch/convert_request.h"
#include "cli/commands/convert_operands.h"
#include "cli/reading/plugin_host.h"

namespace ce2bp::cli {

struct ConvertOptions {
  ConvertRequest request;
  std::vector<std::string> operands;
  std::string to;
  std::string palette = "auto";
  std::string palette_from;
  std::string background = "#ffffff";
  bool force = false;
  bool skip_existing = false;
  bool update = false;
  bool quiet = false;
  bool verbose = false;
  // Options only a 2bp output takes.
  std::vector<CLI::Option*> for_two_bit;
};

// Adds the `convert` command and its options to `app`; `options` receives them.
CLI::App* add_convert_options(CLI::App& app, ConvertOptions& options, unsigned most_jobs);

// Empty when the options agree, with the request's inputs and outputs
// filled in from the operands, else the mistake in words.
std::string settle_convert_options(ConvertOptions& options, const PluginHost& host, const Recogniser& reads,
                                   const OperandExpander& expand);

}  // namespace ce2bp::cli
