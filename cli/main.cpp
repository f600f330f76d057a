// ce2bp: a command-line host of the 2bp picture import plug-in, for
// inspecting 2-bit Windows CE bitmaps, converting them to BMP or PNG, and
// making them from PNG and BMP.
// This file declares the options, parses them, loads the plug-in and hands
// over to the command asked for.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/batch/output_format.h"
#include "cli/command_line.h"
#include "cli/commands/convert_command.h"
#include "cli/commands/convert_operands.h"
#include "cli/commands/dropped_pictures.h"
#include "cli/commands/info_command.h"
#include "cli/commands/show_command.h"
#include "cli/reading/plugin_host.h"
#include "cli/system/interrupt_cleanup.h"
#include "cli/system/paths.h"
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
const char* const kCommands[] = {"info", "convert", "show", "plugin", "help"};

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
  return text + " (the commands are info, convert, show and plugin)";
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
    return usage_mistake("no command given: ce2bp info, convert, show or plugin (ce2bp --help says more)");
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

  InfoRequest info_request;
  bool json = false, json_lines = false;
  info_request.jobs_at_once = std::clamp(std::thread::hardware_concurrency(), 1u, kMostJobs);
  CLI::App* info = app.add_subcommand("info", "Says whether the plug-in reads each file, and its "
                                              "size, row order and colours");
  info->add_option("FILE", info_request.files, "Files to inspect")->required();
  info->add_flag("--json", json, "Print a JSON array for scripts");
  info->add_flag("--jsonl", json_lines, "Print one JSON object a line, each as soon as it is known");
  info->add_flag("-r,--recursive", info_request.recursive,
                 "Inspect the 2bp files of folders and their sub-folders; count the others");
  info->add_flag("--hash", info_request.hash,
                 "Decode each picture and give the SHA-256 of its size and pixel colours");
  info->add_option("-j,--jobs", info_request.jobs_at_once, "Files inspected at once")
      ->check(CLI::Range(1u, kMostJobs))
      ->capture_default_str();

  CLI::App* about = app.add_subcommand("plugin", "Shows what the loaded plug-in says of itself");

  ConvertRequest request;
  std::vector<std::string> convert_operands;
  std::string to;
  request.jobs_at_once = std::clamp(std::thread::hardware_concurrency(), 1u, kMostJobs);
  CLI::App* convert = app.add_subcommand(
      "convert", "Converts IN to OUT (.bmp or .png from a 2bp, .2bp from a PNG or BMP; - for standard "
                 "output with --to), or each FILE into DIR");
  convert->add_option("FILE", convert_operands, "IN OUT, or FILE... with -o DIR")->required();
  convert->add_option("-o,--output-dir", request.output_directory, "Directory to write into, made when missing");
  convert->add_option("--to", to,
                      "Format written: bmp or png from 2bp files, 2bp from PNG and BMP files; by default OUT's, "
                      "or into DIR bmp for a 2bp and 2bp for the others")
      ->check(CLI::IsMember({"bmp", "png", "2bp"}));
  std::string palette = "auto", background = "#ffffff";
  CLI::Option* palette_option = convert->add_option(
      "--palette", palette,
      "Colours of a 2bp written: auto (the picture's own, at most 4), gray (CE's four greys), or "
      "#RRGGBB,#RRGGBB,#RRGGBB,#RRGGBB; pixels take the nearest by a weighted RGB distance (redmean)");
  CLI::Option* dither_option =
      convert->add_flag("--dither", request.two_bit.dither, "Spread the colour error (Floyd-Steinberg)");
  CLI::Option* background_option = convert->add_option(
      "--background", background, "Colour that transparent pixels are composited over, #RRGGBB (white)");
  convert->footer(
      "Making 2bp files:\n"
      "  ce2bp convert toolbar.png toolbar.2bp                    its own colours, at most 4\n"
      "  ce2bp convert --palette gray --dither photo.png p.2bp    CE's greys, the error spread\n"
      "  ce2bp convert --to 2bp -r pictures -o res                every PNG and BMP below pictures\n"
      "Transparent pixels are composited over --background (white unless given).");
  bool force = false, skip_existing = false, update = false, quiet = false, verbose = false;
  convert->add_flag("-f,--force", force, "Replace existing outputs");
  convert->add_flag("--skip-existing", skip_existing, "Keep outputs that exist and count them as done");
  convert->add_flag("--update", update, "Replace only outputs older than their input, keep the others");
  convert->add_flag("-q,--quiet", quiet, "Say nothing but errors");
  convert->add_flag("-v,--verbose", verbose, "Also name each file left alone, and why");
  convert->add_flag("-r,--recursive", request.recursive,
                    "Convert the files of folders and their sub-folders that the plug-in reads; "
                    "DIR mirrors each folder's tree");
  convert->add_option("-j,--jobs", request.jobs_at_once, "Files converted at once")
      ->check(CLI::Range(1u, kMostJobs))
      ->capture_default_str();

  ShowRequest show_request;
  CLI::App* show = app.add_subcommand("show", "Draws each picture in the terminal in 24-bit colour");
  show->add_option("FILE", show_request.files, "Files to draw")->required();
  CLI::Option* width = show->add_option("--width", show_request.width,
                                        "Columns to fit, by default the terminal's (COLUMNS in a pipe, else 80)")
                           ->check(CLI::Range(1, 100000));
  CLI::Option* height = show->add_option("--height", show_request.height,
                                         "Lines to fit, caption included, by default the terminal's")
                            ->check(CLI::Range(2, 100000));
  CLI::Option* scale = show->add_option("--scale", show_request.scale,
                                        "Draw each pixel this many times larger, instead of fitting")
                           ->check(CLI::Range(1, 64));
  show->add_flag("--no-color", show_request.no_color, "Print the info line instead (as NO_COLOR does)");

  // Pictures dropped on the program's icon in Explorer. A command's name
  // comes first; only files that all are pictures take this way.
  std::vector<std::string> operands(arguments.begin() + std::min<size_t>(1, arguments.size()), arguments.end());
  if (std::find(std::begin(kCommands), std::end(kCommands), operands.empty() ? "" : operands[0]) ==
          std::end(kCommands) &&
      are_dropped_files(operands)) {
    reserve_temporaries(kTemporariesBesideJobs + 1);
    PluginHost host(plugin_file);
    if (host.load_error().empty()) return convert_dropped_files(host, operands);
  }

  // `ce2bp help [COMMAND]`, as git-style commands have it.
  if (arguments.size() >= 2 && arguments[1] == "help") {
    if (arguments.size() > 3) return usage_mistake("help takes one command: ce2bp help [COMMAND]");
    if (arguments.size() == 2 || arguments[2] == "help") {
      print_standard_output(app.help());
      return finish_standard_output(0);
    }
    for (CLI::App* command : {info, about, convert, show}) {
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
    if (force + skip_existing + update > 1) return usage_mistake("--force, --skip-existing and --update exclude each other");
    if (quiet && verbose) return usage_mistake("--quiet and --verbose exclude each other");
    request.existing = force ? ExistingOutput::Replace
                       : skip_existing ? ExistingOutput::Keep
                       : update ? ExistingOutput::ReplaceOlder
                                : ExistingOutput::Refuse;
    request.verbosity = quiet ? Verbosity::Quiet : verbose ? Verbosity::Verbose : Verbosity::Normal;
    std::string mistake = parse_palette(palette, &request.two_bit);
    if (mistake.empty() && !parse_colour(background, &request.two_bit.background)) {
      mistake = "--background takes a colour #RRGGBB, not \"" + background + "\"";
    }
    if (mistake.empty() && request.two_bit.dither && request.two_bit.kind == PaletteChoice::Kind::Auto) {
      mistake = "--dither needs --palette gray or four colours: auto keeps a picture's own colours";
    }
    if (mistake.empty()) mistake = settle_convert_operands(convert_operands, to, reads, expand, &request);
    bool for_two_bit = palette_option->count() + dither_option->count() + background_option->count() != 0;
    if (mistake.empty() && for_two_bit && request.format && request.format != OutputFormat::TwoBit) {
      mistake = std::string("--palette, --dither and --background are for 2bp outputs, not .") +
                format_name(*request.format);
    }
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
  if (info->parsed()) {
    if (json && json_lines) return usage_mistake("--json and --jsonl exclude each other");
    info_request.format = json ? InfoFormat::JsonArray : json_lines ? InfoFormat::JsonLines : InfoFormat::Text;
  }
  if (show->parsed() && scale->count() > 0 && (width->count() > 0 || height->count() > 0)) {
    return usage_mistake("--scale draws at a size of its own: give it without --width and --height");
  }

  if (about->parsed()) {
    std::vector<std::string> strings = host.info_strings();
    print_standard_output("interface:   " + strings[0] + "\nplug-in:     " + strings[1] + "\nfiles:       " +
                          strings[2] + "\nformat name: " + strings[3] + "\n");
    return finish_standard_output(0);
  }
  if (inputs != nullptr && inputs->empty()) return finish_standard_output(status);
  if (info->parsed()) return finish_standard_output(status | run_info(host, info_request));
  if (show->parsed()) return finish_standard_output(status | run_show(host, show_request));
  return finish_standard_output(status | run_convert(host, request));
}

}  // namespace ce2bp::cli
