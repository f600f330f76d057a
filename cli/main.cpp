// ce2bp: a command-line host of the 2bp picture import plug-in, for
// inspecting 2-bit Windows CE bitmaps, converting them to BMP or PNG, and
// making them from PNG and BMP.
// This file parses the command line (each command declares and settles its
// own options), loads the plug-in and hands over to the command asked for.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands/convert_command.h"
#include "cli/commands/convert_options.h"
#include "cli/commands/dropped_pictures.h"
#include "cli/commands/info_options.h"
#include "cli/commands/plugin_command.h"
#include "cli/commands/show_options.h"
#include "cli/reading/plugin_host.h"
#include "cli/system/interrupt_cleanup.h"
#include "cli/system/standard_streams.h"
#include "cli/system/system.h"
#include "cli/terminal/console.h"
#include "cli/terminal/printable.h"
#include "cli/writing/input_kind.h"

namespace ce2bp::cli {

namespace {

constexpr const char* kVersion = "ce2bp " CE2BP_VERSION;
constexpr int kFailed = 1;
constexpr int kUsageMistake = 2;
constexpr unsigned kMostJobs = 1024;
// Besides one per job: the copy of standard input and a spare.
constexpr size_t kTemporariesBesideJobs = 4;
// The commands, in the order the usage lines name them; `help` besides.
const char* const kCommands[] = {"info", "convert", "show", "plugin"};
constexpr const char* kHelp = "help";

// "info, convert, show and plugin", with `last` ("and", "or") before the last.
std::string listed_commands(const char* last) {
  std::string text;
  size_t count = std::size(kCommands);
  for (size_t i = 0; i < count; ++i) {
    text += kCommands[i];
    if (i + 2 < count) text += ", ";
    if (i + 2 == count) text += std::string(" ") + last + " ";
  }
  return text;
}

int usage_mistake(const std::string& what) {
  std::fprintf(stderr, "ce2bp: %s\n", printable(what).c_str());
  return kUsageMistake;
}

// Letters to change, add or drop to turn one word into the other.
size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string unknown_command(const std::string& word) {
  std::string text = "unknown command '" + word + "'";
  for (const char* command : kCommands) {
    if (edit_distance(word, command) <= 2) return text + ": did you mean '" + command + "'?";
  }
  if (edit_distance(word, kHelp) <= 2) return text + ": did you mean '" + kHelp + "'?";
  return text + " (the commands are " + listed_commands("and") + ")";
}

// Whether `app` knows the option that `word` (--name, --name=value, -x or
// -xvalue) names.
bool knows_option(const CLI::App& app, const std::string& word) {
  std::string name = word.rfind("--", 0) == 0 ? word.substr(0, word.find('=')) : word.substr(0, 2);
  return app.get_option_no_throw(name) != nullptr;
}

// The parser's own complaint, said the command's way: the word it could not
// place, or what is missing.
int parse_mistake(const CLI::ParseError& error, const CLI::App& app, const std::vector<std::string>& arguments) {
  const CLI::App* command = nullptr;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    bool option = word.size() > 1 && word[0] == '-';
    if (command == nullptr && !option) {
      for (const CLI::App* known : app.get_subcommands({})) {
        if (known->get_name() == word) command = known;
      }
      if (command == nullptr) return usage_mistake(unknown_command(word));
    } else if (option && !knows_option(command != nullptr ? *command : app, word)) {
      return usage_mistake("unknown option '" + word + "' (ce2bp " +
                           (command != nullptr ? command->get_name() + " " : std::string()) +
                           "--help lists the options)");
    } else if (command == nullptr && knows_option(app, word) && word.find('=') == std::string::npos) {
      ++i;  // the value of a global option (--plugin FILE)
    }
  }
  if (command == nullptr) {
    return usage_mistake("no command given: ce2bp " + listed_commands("or") + " (ce2bp --help says more)");
  }
  return usage_mistake(std::string(error.what()) + " (ce2bp " + command->get_name() + " --help lists what it takes)");
}

}  // namespace

int run(std::vector<std::string> arguments) {
  CLI::App app{"Inspects 2-bit Windows CE bitmaps (*.2bp) and converts them to BMP or PNG,\n"
               "through the ce2bp picture import plug-in, and makes them from PNG and BMP.\n"
               "FILE or IN may be - for standard input."};
  app.name("ce2bp");
  // On Windows CLI11 would take /json for --json, and so every path that
  // starts with '/' for an option.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", kVersion);
  app.require_subcommand(1);
  std::string plugin_file = default_plugin_path();
  if (plugin_is_loaded_from_a_file()) {
    app.add_option("--plugin", plugin_file, "The plug-in to load")->capture_default_str();
  }

  unsigned jobs_at_once = std::clamp(processors_available(), 1u, kMostJobs);
  InfoOptions info_options;
  info_options.request.jobs_at_once = jobs_at_once;
  CLI::App* info = add_info_options(app, info_options, kMostJobs);
  CLI::App* about = app.add_subcommand("plugin", "Shows what the loaded plug-in says of itself");
  ConvertOptions convert_options;
  convert_options.request.jobs_at_once = jobs_at_once;
  CLI::App* convert = add_convert_options(app, convert_options, kMostJobs);
  ShowOptions show_options;
  CLI::App* show = add_show_options(app, show_options);
  InfoRequest& info_request = info_options.request;
  ConvertRequest& request = convert_options.request;
  ShowRequest& show_request = show_options.request;

  // Pictures and folders dropped on the program's icon in Explorer.
  std::vector<std::string> operands(arguments.begin() + std::min<size_t>(1, arguments.size()), arguments.end());
  if (are_dropped_files(operands)) {
    reserve_temporaries(kTemporariesBesideJobs + 1);
    PluginHost host(plugin_file);
    return convert_dropped_files(host, operands);
  }

  // `ce2bp help [COMMAND]`, as git-style commands have it.
  if (arguments.size() >= 2 && arguments[1] == kHelp) {
    if (arguments.size() > 3) return usage_mistake("help takes one command: ce2bp help [COMMAND]");
    if (arguments.size() == 2 || arguments[2] == kHelp) {
      print_standard_output(app.help());
      return finish_standard_output(0);
    }
    for (const CLI::App* command : app.get_subcommands({})) {
      if (command->get_name() == arguments[2]) {
        print_standard_output(command->help());
        return finish_standard_output(0);
      }
    }
    return usage_mistake(unknown_command(arguments[2]));
  }

  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    // The help of the command named, when one was.
    print_standard_output(app.help());
    return finish_standard_output(0);
  } catch (const CLI::CallForVersion&) {
    print_standard_output(std::string(kVersion) + "\n");
    return finish_standard_output(0);
  } catch (const CLI::ParseError& error) {
    return parse_mistake(error, app, arguments);
  }
  reserve_temporaries(std::max(request.jobs_at_once, info_request.jobs_at_once) + kTemporariesBesideJobs);
  PluginHost host(plugin_file);
  if (!host.load_error().empty()) {
    std::fprintf(stderr, "ce2bp: %s\n", printable(host.load_error()).c_str());
    return kFailed;
  }
  Recogniser reads = [&host](const uint8_t* leading) {
    return input_kind(host, leading, layout::kHeadersAndPaletteBytes) != InputKind::Other;
  };

  // Operands that match nothing under Windows' own wildcard rules are each
  // reported, and the rest still handled.
  Console console;
  int status = 0;
  auto expand = [&](std::vector<std::string>& operands) {
    std::vector<std::string> expanded;
    for (const std::string& operand : operands) {
      std::vector<std::string> matches = expand_wildcards(operand);
      if (matches.empty()) status |= console.failure(operand, "no file matches");
      expanded.insert(expanded.end(), matches.begin(), matches.end());
    }
    operands = std::move(expanded);
  };

  std::vector<std::string>* inputs = info->parsed() ? &info_request.files : show->parsed() ? &show_request.files : nullptr;
  if (convert->parsed()) {
    std::string mistake = settle_convert_options(convert_options, host, reads, expand);
    if (!mistake.empty()) return usage_mistake(mistake);
    if (request.inputs.empty()) return finish_standard_output(status);
    inputs = &request.inputs;
  } else if (inputs != nullptr) {
    expand(*inputs);
  }
  if (inputs != nullptr) {
    if (std::count_if(inputs->begin(), inputs->end(), names_standard_stream) > 1) {
      return usage_mistake("standard input can be read only once: name - once");
    }
    bool reads_standard_input = std::any_of(inputs->begin(), inputs->end(), names_standard_stream);
    if (reads_standard_input && is_terminal(StandardStream::Input)) {
      return usage_mistake("will not read a picture from a terminal: redirect standard input or name a file");
    }
  }
  std::string mistake = info->parsed() ? settle_info_options(info_options)
                        : show->parsed() ? settle_show_options(show_options)
                                         : std::string();
  if (!mistake.empty()) return usage_mistake(mistake);

  if (about->parsed()) {
    run_plugin(host);
    return finish_standard_output(0);
  }
  if (inputs != nullptr && inputs->empty()) return finish_standard_output(status);
  if (info->parsed()) return finish_standard_output(status | run_info(host, info_request));
  if (show->parsed()) return finish_standard_output(status | run_show(host, show_request));
  return finish_standard_output(status | run_convert(host, request));
}

}  // namespace ce2bp::cli
