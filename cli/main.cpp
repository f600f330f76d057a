// ce2bp: a command-line host of the 2bp picture import plug-in, for
// inspecting 2-bit Windows CE bitmaps and converting them to BMP or PNG.
#include <CLI/CLI.hpp>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cli/bmp_file.h"
#include "cli/output_file.h"
#include "cli/picture_report.h"
#include "cli/plugin_host.h"
#include "cli/system.h"
#ifdef _WIN32
#include <windows.h>

#include "cli/windows_text.h"
#else
#include "cli/interrupt_cleanup.h"
#include "cli/png_file.h"
#endif

namespace ce2bp::cli {

namespace {

constexpr const char* kVersion = "ce2bp " CE2BP_VERSION;
constexpr int kFailed = 1;
constexpr int kUsageMistake = 2;

int fail(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "ce2bp: %s: %s\n", file.c_str(), what.c_str());
  return kFailed;
}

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

std::string base_name_without_extension(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Empty when this build writes `format`, else the usage mistake.
std::string unwritable_format(const std::string& format) {
  if (format == "bmp") return std::string();
#ifdef _WIN32
  if (format == "png") return "PNG output is not available in the Windows build; use .bmp";
#else
  if (format == "png") return std::string();
#endif
  return "unknown output type \"." + format + "\" (use .bmp or .png)";
}

class Converter {
 public:
  Converter(const PluginHost& host, bool force) : host_(host), force_(force) {}

  int convert(const std::string& input, const std::string& output, const std::string& format) {
    // Two inputs of one name in different folders map to one output; the
    // second must not silently replace the first, --force or not.
    FileIdentity existing;
    if (identify_file(output, &existing)) {
      for (const auto& [identity, source] : written_) {
        if (identity == existing) {
          return fail(input, "not converted: " + output + " was written from " + source +
                                 " in this run");
        }
      }
    }
    InputProbe probe = probe_input(input);
    if (probe.kind == InputProbe::Kind::CannotOpen) return fail(input, "cannot open: " + probe.reason);
    if (probe.kind == InputProbe::Kind::NotRegular) return fail(input, "not a regular file");
    if (!host_.supports(probe)) return fail(input, "not a 2-bit bitmap");
    DecodedPicture picture;
    std::string error = host_.decode(input, probe, &picture);
    if (!error.empty()) return fail(input, error);

    OutputFile out;
    error = out.create(output);
    if (!error.empty()) return fail(output, error);
#ifndef _WIN32
    if (format == "png") error = write_png(picture, out);
#endif
    if (format == "bmp") write_bmp(picture, out);
    if (error.empty()) error = out.commit(force_);
    if (!error.empty()) return fail(output, error);

    if (identify_file(output, &existing)) written_.emplace_back(existing, input);
    std::printf("%s -> %s\n", input.c_str(), output.c_str());
    return 0;
  }

 private:
  const PluginHost& host_;
  bool force_;
  std::vector<std::pair<FileIdentity, std::string>> written_;
};

FileReport inspect(const PluginHost& host, const std::string& path) {
  FileReport report;
  report.path = path;
  InputProbe probe = probe_input(path);
  if (probe.kind == InputProbe::Kind::CannotOpen) {
    report.error = "cannot open: " + probe.reason;
    return report;
  }
  if (probe.kind == InputProbe::Kind::NotRegular) {
    report.error = "not a regular file";
    return report;
  }
  report.supported = host.supports(probe);
  if (!report.supported) return report;
  // Nothing is decoded: the plug-in reports the size, and the headers the
  // command read say whether the picture could be decoded.
  report.error = decode_refusal(probe);
  if (report.error.empty()) report.error = host.picture_size(path, probe, &report.width, &report.height);
  std::memcpy(report.palette, probe.leading + layout::kPaletteOffset, sizeof report.palette);
  return report;
}

}  // namespace

int run(std::vector<std::string> arguments) {
  CLI::App app{"Inspects 2-bit Windows CE bitmaps (*.2bp) and converts them to BMP or PNG,\n"
               "through the ce2bp picture import plug-in."};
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

  std::vector<std::string> convert_files;
  std::string output_directory;
  std::string to = "bmp";
  bool force = false;
  CLI::App* convert = app.add_subcommand(
      "convert", "Converts IN to OUT (.bmp or .png), or each FILE into DIR with -o");
  convert->add_option("FILE", convert_files, "IN OUT, or FILE... with -o DIR")->required();
  convert->add_option("-o,--output-dir", output_directory, "Directory to write into")
      ->check(CLI::ExistingDirectory);
  CLI::Option* to_option = convert->add_option("--to", to, "Format written into the directory")
                               ->check(CLI::IsMember({"bmp", "png"}))
                               ->capture_default_str();
  convert->add_flag("-f,--force", force, "Replace existing files");

  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    return finish_standard_output(app.exit(e) == 0 ? 0 : kUsageMistake);
  }

  std::string format = to;
  if (convert->parsed()) {
    if (output_directory.empty()) {
      if (convert_files.size() != 2) return usage_mistake("convert takes IN OUT, or FILE... -o DIR");
      format = lower_extension(convert_files[1]);
      if (to_option->count() != 0 && to != format) {
        return usage_mistake("--to " + to + " contradicts OUT " + convert_files[1]);
      }
    }
    std::string mistake = unwritable_format(format);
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

  int status = 0;
  if (info->parsed()) {
    std::vector<FileReport> reports;
    for (const std::string& path : info_files) {
      reports.push_back(inspect(host, path));
      const FileReport& report = reports.back();
      if (!report.error.empty()) {
        status |= fail(path, report.error);
      } else if (!json) {
        std::printf("%s\n", report_text(report).c_str());
      }
    }
    if (json) std::fputs(report_json(reports).c_str(), stdout);
    return finish_standard_output(status);
  }

#ifndef _WIN32
  remove_temporaries_on_interrupt();
#endif
  Converter converter(host, force);
  if (output_directory.empty()) {
    status = converter.convert(convert_files[0], convert_files[1], format);
  } else {
    for (const std::string& input : convert_files) {
      std::string output = output_directory + "/" + base_name_without_extension(input) + "." + format;
      status |= converter.convert(input, output, format);
    }
  }
  return finish_standard_output(status);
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

// Ctrl-C and Ctrl-Break end the command as Windows ends console programs,
// with STATUS_CONTROL_C_EXIT rather than the 0 of success; a temporary
// output, marked for deletion until it is complete, goes with the process.
BOOL WINAPI on_console_interrupt(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ExitProcess(STATUS_CONTROL_C_EXIT);
  return FALSE;
}

}  // namespace

// wmain: the command line as Windows holds it, in UTF-16, so that names
// outside the code page reach the command intact.
int wmain(int argc, wchar_t** argv) {
  UINT code_page = GetConsoleOutputCP();
  if (code_page != 0 && code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    g_console_code_page = code_page;
    std::atexit(restore_console_code_page);
  }
  SetConsoleCtrlHandler(on_console_interrupt, TRUE);
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(ce2bp::cli::wide_to_utf8(argv[i]));
  return ce2bp::cli::run(std::move(arguments));
}
#else
int main(int argc, char** argv) { return ce2bp::cli::run(std::vector<std::string>(argv, argv + argc)); }
#endif
