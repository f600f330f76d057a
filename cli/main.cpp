// ce2bp: a command-line host of the 2bp picture import plug-in, for
// inspecting 2-bit Windows CE bitmaps and converting them to BMP or PNG.
#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/bmp_file.h"
#include "cli/output_file.h"
#include "cli/picture_report.h"
#include "cli/plugin_host.h"
#ifndef _WIN32
#include "cli/png_file.h"
#endif

namespace ce2bp::cli {

namespace {

constexpr const char* kVersion = "ce2bp 1.0";

int fail(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "ce2bp: %s: %s\n", file.c_str(), what.c_str());
  return 1;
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

// The bytes of `picture` in the format `extension` names, or an error.
std::string encode_as(const std::string& extension, const Picture& picture,
                      std::vector<uint8_t>* bytes) {
  if (extension == "bmp") {
    *bytes = encode_bmp(picture);
    return std::string();
  }
#ifndef _WIN32
  if (extension == "png") {
    std::string error;
    *bytes = encode_png(picture, &error);
    return error;
  }
#else
  if (extension == "png") return "PNG output is not available in the Windows build; use .bmp";
#endif
  return "unknown output type \"." + extension + "\" (use .bmp or .png)";
}

int convert_one(const PluginHost& host, const std::string& input, const std::string& output,
                bool force) {
  std::string extension = lower_extension(output);
  if (extension != "bmp" && extension != "png") {
    return fail(output, "unknown output type (use .bmp or .png)");
  }
  Recognition recognition = host.recognise(input);
  if (recognition != Recognition::Supported) return fail(input, describe(recognition));
  Picture picture;
  std::string error = host.decode(input, &picture);
  if (!error.empty()) return fail(input, error);
  std::vector<uint8_t> bytes;
  error = encode_as(extension, picture, &bytes);
  if (!error.empty()) return fail(output, error);
  error = write_file_atomically(output, bytes, force);
  if (!error.empty()) return fail(output, error);
  std::printf("%s -> %s\n", input.c_str(), output.c_str());
  return 0;
}

FileReport inspect(const PluginHost& host, const std::string& path) {
  FileReport report;
  report.path = path;
  Recognition recognition = host.recognise(path);
  if (recognition == Recognition::CannotOpen) {
    report.error = describe(recognition);
    return report;
  }
  report.supported = recognition == Recognition::Supported;
  if (report.supported) report.error = host.decode(path, &report.picture);
  return report;
}

}  // namespace

int run(int argc, char** argv) {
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
  convert->add_option("--to", to, "Format written into the directory")
      ->check(CLI::IsMember({"bmp", "png"}))
      ->capture_default_str();
  convert->add_flag("-f,--force", force, "Replace existing files");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }

  PluginHost host(plugin_path);
  if (!host.load_error().empty()) {
    std::fprintf(stderr, "ce2bp: %s\n", host.load_error().c_str());
    return 1;
  }

  if (about->parsed()) {
    std::vector<std::string> strings = host.info_strings();
    std::printf("interface:   %s\nplug-in:     %s\nfiles:       %s\nformat name: %s\n",
                strings[0].c_str(), strings[1].c_str(), strings[2].c_str(), strings[3].c_str());
    return 0;
  }

  int status = 0;
  if (info->parsed()) {
    std::vector<FileReport> reports;
    for (const std::string& path : info_files) {
      reports.push_back(inspect(host, path));
      const FileReport& report = reports.back();
      if (!report.error.empty()) {
        status = fail(path, report.error);
      } else if (!json) {
        std::printf("%s\n", report_text(report).c_str());
      }
    }
    if (json) std::fputs(report_json(reports).c_str(), stdout);
    return status;
  }

  if (output_directory.empty()) {
    if (convert_files.size() != 2) {
      std::fprintf(stderr, "ce2bp: convert takes IN OUT, or FILE... -o DIR\n");
      return 2;
    }
    return convert_one(host, convert_files[0], convert_files[1], force);
  }
  for (const std::string& input : convert_files) {
    std::string output = output_directory + "/" + base_name_without_extension(input) + "." + to;
    status |= convert_one(host, input, output, force);
  }
  return status;
}

}  // namespace ce2bp::cli

int main(int argc, char** argv) { return ce2bp::cli::run(argc, argv); }
