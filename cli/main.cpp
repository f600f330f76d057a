// ce2bp: a command-line host of the 2bp picture import plug-in, for
// inspecting 2-bit Windows CE bitmaps and converting them to BMP or PNG.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/convert_command.h"
#include "cli/info_command.h"
#include "cli/palette_choice.h"
#include "cli/plugin_host.h"
#include "cli/show_command.h"
#include "cli/system.h"
#ifdef _WIN32
#include <windows.h>

#include "cli/interrupt_cleanup.h"
#include "cli/windows_text.h"
#endif

namespace ce2bp::cli {

namespace {

constexpr const char* kVersion = "ce2bp " CE2BP_VERSION;
constexpr int kFailed = 1;
constexpr int kUsageMistake = 2;

int usage_mistake(const std::string& what) {
  std::fprintf(stderr, "ce2bp: %s\n", what.c_str());
  return kUsageMistake;
}

// A full disk or a closed pipe on standard output must not pass as success.
int finish_standard_output(int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "ce2bp: cannot write standard output: %s\n",
               errno != 0 ? std::strerror(errno) : "write error");
  return status == 0 ? kFailed : status;
}

std::string lower_extension(const std::string& path) {
  size_t dot = path.find_last_of('.');
  size_t slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// Empty for a format the command writes, else the usage mistake.
std::string unknown_format(const std::string& format) {
  if (format == "bmp" || format == "png" || format == "2bp") return std::string();
  return "unknown output type \"." + format + "\" (use .bmp, .png or .2bp)";
}

}  // namespace

int run(std::vector<std::string> arguments) {
  CLI::App app{"Inspects 2-bit Windows CE bitmaps (*.2bp) and converts them to BMP or PNG,\n"
               "through the ce2bp picture import plug-in, and makes them from PNG and BMP.\n"
               "FILE or IN may be - for standard input."};
  app.set_version_flag("--version", kVersion);
  app.require_subcommand(1);
  std::string plugin_path = default_plugin_path();
#ifdef _WIN32
  app.add_option("--plugin", plugin_path, "The plug-in to load")->capture_default_str();
#endif

  std::vector<std::string> info_files;
  bool json = false;
  CLI::App* info = app.add_subcommand("info", "Says whether the plug-in reads each file, and its "
                                              "size, row order and colours");
  info->add_option("FILE", info_files, "Files to inspect")->required();
  info->add_flag("--json", json, "Print a JSON array for scripts");

  CLI::App* about = app.add_subcommand("plugin", "Shows what the loaded plug-in says of itself");

  ConvertRequest request;
  std::vector<std::string> convert_files;
  std::string to;
  request.jobs = std::max(1u, std::thread::hardware_concurrency());
  CLI::App* convert = app.add_subcommand(
      "convert", "Converts IN to OUT (.bmp or .png from a 2bp, .2bp from a PNG or BMP; - for standard "
                 "output with --to), or each FILE into DIR with -o");
  convert->add_option("FILE", convert_files, "IN OUT, or FILE... with -o DIR")->required();
  convert->add_option("-o,--output-dir", request.output_directory,
                      "Directory to write into, made when missing");
  CLI::Option* to_option =
      convert->add_option("--to", to, "Format written: bmp or png from 2bp files, 2bp from PNG and BMP files "
                                      "(by default bmp for a 2bp, 2bp for the others)")
          ->check(CLI::IsMember({"bmp", "png", "2bp"}));
  std::string palette = "auto", background = "#ffffff";
  CLI::Option* palette_option = convert->add_option(
      "--palette", palette,
      "Colours of a 2bp written: auto (the picture's own, at most 4), gray (CE's four greys), or "
      "#RRGGBB,#RRGGBB,#RRGGBB,#RRGGBB; pixels take the nearest by a weighted RGB distance (redmean)");
  convert->footer(
      "Making 2bp files:\n"
      "  ce2bp convert toolbar.png toolbar.2bp                    its own colours, at most 4\n"
      "  ce2bp convert --palette gray --dither photo.png p.2bp    CE's greys, the error spread\n"
      "  ce2bp convert --to 2bp -r pictures -o res                every PNG and BMP below pictures\n"
      "Transparent pixels are composited over --background (white unless given).");
  CLI::Option* dither_option =
      convert->add_flag("--dither", request.two_bit.dither, "Spread the colour error (Floyd-Steinberg)");
  CLI::Option* background_option = convert->add_option(
      "--background", background, "Colour that transparent pixels are composited over, #RRGGBB (white)");
  convert->add_flag("-f,--force", request.force, "Replace existing files");
  convert->add_flag("-r,--recursive", request.recursive,
                    "Convert the files of folders and their sub-folders that the plug-in reads; "
                    "DIR mirrors each folder's tree");
  convert->add_option("-j,--jobs", request.jobs, "Files converted at once")
      ->check(CLI::Range(1u, 1024u))
      ->capture_default_str();

  ShowRequest show_request;
  CLI::App* show = app.add_subcommand("show", "Draws each picture in the terminal in 24-bit colour");
  show->add_option("FILE", show_request.files, "Files to draw")->required();
  show->add_option("--width", show_request.width, "Columns to fit, by default the terminal's")
      ->check(CLI::Range(1, 100000));
  show->add_option("--scale", show_request.scale, "Draw each pixel this many times larger")
      ->check(CLI::Range(1, 64));
  show->add_flag("--no-color", show_request.no_color, "Print the info line instead (as NO_COLOR does)");

  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    return finish_standard_output(app.exit(e) == 0 ? 0 : kUsageMistake);
  }

  if (convert->parsed()) {
    // Without --to, each input's own kind decides: a 2bp becomes a BMP,
    // a PNG or another BMP becomes a 2bp.
    request.format = to_option->count() != 0 ? to : "";
    std::string mistake = parse_palette(palette, &request.two_bit);
    if (mistake.empty() && !parse_colour(background, &request.two_bit.background)) {
      mistake = "--background takes a colour #RRGGBB, not \"" + background + "\"";
    }
    if (mistake.empty() && request.two_bit.dither && request.two_bit.kind == PaletteChoice::Kind::Auto) {
      mistake = "--dither needs --palette gray or four colours: auto keeps a picture's own colours";
    }
    if (!mistake.empty()) return usage_mistake(mistake);
    if (request.output_directory.empty()) {
      if (convert_files.size() != 2) return usage_mistake("convert takes IN OUT, or FILE... -o DIR");
      if (request.recursive) return usage_mistake("-r converts folders into a DIR named with -o");
      request.inputs = {convert_files[0]};
      request.output = convert_files[1];
      if (request.output == "-") {
        if (to_option->count() == 0) return usage_mistake("standard output as OUT needs --to bmp, png or 2bp");
        // A picture's bytes would only garble the terminal.
        if (is_terminal(1)) {
          return usage_mistake("will not write a picture to a terminal: redirect standard output or name OUT");
        }
      } else {
        request.format = lower_extension(request.output);
        if (to_option->count() != 0 && to != request.format) {
          return usage_mistake("--to " + to + " contradicts OUT " + request.output);
        }
      }
    } else {
      request.inputs = convert_files;
      for (const std::string& input : convert_files) {
        if (input == "-") return usage_mistake("standard input has no name to write into DIR: use IN OUT");
      }
    }
    if (!request.format.empty() || request.output_directory.empty()) mistake = unknown_format(request.format);
    bool for_2bp = palette_option->count() + dither_option->count() + background_option->count() != 0;
    if (mistake.empty() && for_2bp && (request.format == "bmp" || request.format == "png")) {
      mistake = "--palette, --dither and --background are for 2bp outputs, not ." + request.format;
    }
    if (!mistake.empty()) return usage_mistake(mistake);
  }

  PluginHost host(plugin_path);
  if (!host.load_error().empty()) {
    std::fprintf(stderr, "ce2bp: %s\n", host.load_error().c_str());
    return kFailed;
  }

  if (about->parsed()) {
    std::vector<std::string> strings = host.info_strings();
    std::printf("interface:   %s\nplug-in:     %s\nfiles:       %s\nformat name: %s\n",
                strings[0].c_str(), strings[1].c_str(), strings[2].c_str(), strings[3].c_str());
    return finish_standard_output(0);
  }
  if (info->parsed()) return finish_standard_output(run_info(host, info_files, json));
  if (show->parsed()) return finish_standard_output(run_show(host, show_request));
  return finish_standard_output(run_convert(host, request));
}

}  // namespace ce2bp::cli

#ifdef _WIN32
namespace {

// Lines go out in UTF-8; a console is switched to show them so while the
// command runs, and put back afterwards.
UINT g_console_code_page = 0;

void restore_console_code_page() {
  if (g_console_code_page != 0) SetConsoleOutputCP(g_console_code_page);
}

}  // namespace

// wmain: the command line as Windows holds it, in UTF-16, so that names
// outside the code page reach the command intact.
int wmain(int argc, wchar_t** argv) {
  // Ctrl-C ends the command with STATUS_CONTROL_C_EXIT from the start.
  ce2bp::cli::remove_temporaries_on_interrupt();
  UINT code_page = GetConsoleOutputCP();
  if (code_page != 0 && code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    g_console_code_page = code_page;
    std::atexit(restore_console_code_page);
  }
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(ce2bp::cli::wide_to_utf8(argv[i]));
  return ce2bp::cli::run(std::move(arguments));
}
#else
int main(int argc, char** argv) { return ce2bp::cli::run(std::vector<std::string>(argv, argv + argc)); }
#endif
