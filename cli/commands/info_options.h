// The options of `ce2bp info`, declared on the command line and settled
// into an InfoRequest once it is parsed.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "cli/commands/info_command.h"

namespace ce2bp::cli {

struct InfoOptions {
  InfoRequest request;
  bool json = false;
  bool json_lines = false;
};

// Adds the `info` command and its options to `app`; `options` receives them.
CLI::App* add_info_options(CLI::App& app, InfoOptions& options, unsigned most_jobs);

// Empty when the options agree, else the mistake in words.
std::string settle_info_options(InfoOptions& options);

}  // namespace ce2bp::cli
