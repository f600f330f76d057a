#include "cli/commands/convert_operands.h"

#include <filesystem>
#include <optional>

#include "cli/batch/output_format.h"
#include "cli/system/paths.h"
#include "cli/system/standard_streams.h"
#include "cli/system/system.h"

namespace ce2bp::cli {

namespace {

// "-" is standard output, whatever a folder of that name says.
bool is_folder(const std::string& path) {
  std::error_code ignored;
  return !names_standard_stream(path) && std::filesystem::is_directory(to_path(path), ignored);
}

// Whether `path` is a file that the command would take in as a picture.
bool is_picture_file(const std::string& path, const Recogniser& reads) {
  CheckedFile file;
  InputProbe probe = file.open(path);
  return probe.kind == InputProbe::Kind::Regular && reads(probe.leading);
}

std::string settle_output_file(const std::string& to, const Recogniser& reads, ConvertRequest* request) {
  std::optional<OutputFormat> asked = format_named(to);
  const std::string& out = request->output;
  if (names_standard_stream(out)) {
    if (!asked) return "standard output as OUT needs --to bmp, --to png or --to 2bp";
    // A picture's bytes would only garble the terminal.
    if (is_terminal(StandardStream::Output)) {
      return "will not write a picture to a terminal: redirect standard output or name OUT";
    }
    request->format = *asked;
    return std::string();
  }
  if (out.empty()) return "OUT is empty: name the file to write";
  if (is_separator(out.back())) return "OUT " + out + " names a folder, and there is none: make it, or name a file";
  std::string extension = lower_extension(out);
  std::optional<OutputFormat> named = format_named(extension);
  if (asked) {
    // A name without a picture extension takes the format asked for.
    if (named != asked && is_picture_extension(extension)) {
      // `--to png a.2bp b.2bp` meant two inputs.
      if (is_picture_file(out, reads)) {
        return "--to " + to + " contradicts OUT " + out + ", a picture itself: several inputs are converted with -o DIR";
      }
      return "--to " + to + " contradicts OUT " + out;
    }
    request->format = *asked;
    return std::string();
  }
  if (named) {
    request->format = *named;
    return std::string();
  }
  if (extension.empty()) return "OUT " + out + " has no picture extension: add --to bmp, --to png or --to 2bp";
  return "unknown output type \"." + extension + "\" (" + known_formats() + ")";
}

}  // namespace

std::string settle_convert_operands(std::vector<std::string> operands, const std::string& to,
                                    const Recogniser& reads, const OperandExpander& expand,
                                    ConvertRequest* request) {
  if (!request->output_directory.empty()) {
    if (names_standard_stream(request->output_directory)) {
      return "-o - names no folder: standard output takes one picture (convert IN - --to FORMAT)";
    }
    // -o trap.png would make a folder called trap.png: a file was meant.
    // (Windows drops a name's trailing dots and spaces: "trap.png." is
    // trap.png.)
    if (!is_folder(request->output_directory) &&
        is_picture_extension(lower_extension(as_the_system_names_it(request->output_directory)))) {
      return "-o " + request->output_directory +
             " names a picture, not a folder: the output file is given as OUT (convert IN OUT)";
    }
  } else if (operands.size() >= 3 || (operands.size() == 2 && is_folder(operands.back()))) {
    // As cp takes it: FILE... DIR.
    if (names_standard_stream(operands.back())) return "several inputs cannot all go to standard output";
    if (!is_folder(operands.back())) {
      return "several inputs are converted into a folder, and " + operands.back() +
             " is none: name one with -o DIR or as the last operand";
    }
    request->output_directory = operands.back();
    operands.pop_back();
  } else if (operands.size() == 2) {
    if (request->recursive) {
      return "-r needs an output folder: name it with -o DIR, or give an existing folder as the last operand";
    }
    request->output = operands.back();
    operands.pop_back();
    expand(operands);
    if (operands.size() > 1) {
      return "IN matches " + std::to_string(operands.size()) + " files: convert FILE... -o DIR converts several";
    }
    request->inputs = operands;
    return settle_output_file(to, reads, request);
  } else {
    return "convert takes IN OUT, or FILE... -o DIR";
  }
  expand(operands);
  for (const std::string& input : operands) {
    if (names_standard_stream(input)) return "standard input has no name to write into DIR: use IN OUT";
  }
  request->inputs = operands;
  // Without --to, each input's own kind decides.
  request->format = format_named(to);
  return std::string();
}

}  // namespace ce2bp::cli
