// The options of `ce2bp show`, declared on the command line and settled
// into a ShowRequest once it is parsed.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "cli/commands/show_command.h"

namespace ce2bp::cli {

struct ShowOptions {
  ShowRequest request;
  CLI::Option* width = nullptr;
  CLI::Option* height = nullptr;
  CLI::Option* scale = nullptr;
};

// Adds the `show` command and its options to `app`; `options` receives them.
CLI::App* add_show_options(CLI::App& app, ShowOptions& options);

// Empty when the options agree, else the mistake in words.
std::string settle_show_options(const ShowOptions& options);

}  // namespace ce2bp::cli
