#include "cli/commands/dropped_pictures.h"

#include <cstdio>
#include <filesystem>

#include "cli/commands/convert_command.h"
#include "cli/system/interrupt_cleanup.h"
#include "cli/system/paths.h"
#include "cli/system/standard_streams.h"
#include "cli/system/system.h"
#include "cli/terminal/console.h"
#include "cli/terminal/printable.h"
#include "cli/writing/input_kind.h"

namespace ce2bp::cli {

namespace {

constexpr int kFailed = 1;

bool is_folder(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(to_path(path), ignored);
}

// Whether the file is a picture that convert takes in: a 2bp, a PNG or a BMP.
bool is_picture(const PluginHost& host, const std::string& path) {
  CheckedFile file;
  InputProbe probe = file.open(path);
  return probe.kind == InputProbe::Kind::Regular && input_kind(host, probe.leading, probe.size) != InputKind::Other;
}

// As a drop converts: each output beside its input, a 2bp into a PNG, a
// PNG or a BMP into a 2bp of its own colours, never over a file, and each
// output kept named with what to do.
ConvertRequest drop_request() {
  ConvertRequest request;
  request.format.reset();
  request.from_two_bit = OutputFormat::Png;
  request.existing = ExistingOutput::Keep;
  request.kept_advice = " (delete it to convert its picture again)";
  request.verbosity = Verbosity::Verbose;
  return request;
}

int convert_dropped(const PluginHost& host, const std::vector<std::string>& dropped) {
  Console console(Verbosity::Verbose);
  int status = 0;
  ConvertRequest files = drop_request();
  files.beside_inputs = true;
  std::vector<std::string> folders;
  for (const std::string& path : dropped) {
    if (is_folder(path)) {
      folders.push_back(path);
    } else if (is_picture(host, path)) {
      files.inputs.push_back(path);
    } else {
      console.line("left alone " + path + ": not a 2bp, PNG or BMP picture");
    }
  }
  if (!files.inputs.empty()) status |= run_convert(host, files);
  // Each folder into itself, which a walk mirrors: every output beside
  // its input.
  for (const std::string& folder : folders) {
    ConvertRequest walk = drop_request();
    walk.inputs = {folder};
    walk.output_directory = folder;
    walk.recursive = true;
    status |= run_convert(host, walk);
  }
  return status;
}

}  // namespace

bool are_dropped_files(const std::vector<std::string>& arguments) {
  if (!takes_dropped_files() || arguments.empty()) return false;
  for (const std::string& argument : arguments) {
    std::error_code error;
    std::filesystem::path path = to_path(argument);
    if (!path.is_absolute() || !std::filesystem::exists(path, error)) return false;
  }
  return true;
}

int convert_dropped_files(const PluginHost& host, const std::vector<std::string>& dropped) {
  int status = kFailed;
  if (host.load_error().empty()) {
    status = finish_standard_output(convert_dropped(host, dropped));
  } else {
    std::fprintf(stderr, "ce2bp: %s\n", printable(host.load_error()).c_str());
  }
  flush_standard_output();
  std::fflush(stderr);
  if (started_by_explorer()) {
    Waiting for_a_key;
    wait_for_a_key();
  }
  return status;
}

}  // namespace ce2bp::cli
