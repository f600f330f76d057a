/*
 * Recognises a command line made up wholly of readable pictures and runs the convert command on it
 * with PNG as the format.
 */
#include "cli/dropped_pictures.h"

#include "cli/convert_command.h"
#include "cli/input_file.h"
#include "cli/standard_streams.h"
#include "cli/system.h"

namespace ce2bp::cli {

bool are_dropped_pictures(const PluginHost& host, const std::vector<std::string>& arguments) {
  if (!takes_dropped_files() || arguments.empty()) return false;
  for (const std::string& argument : arguments) {
    // One argument that fails a test turns down the whole list; a leading '-' does so before that
    // argument is opened.
    if (argument.empty() || argument[0] == '-') return false;
    CheckedFile file;
    InputProbe probe = file.open(argument);
    if (probe.kind != InputProbe::Kind::Regular || !host.supports(probe.leading)) return false;
  }
  return true;
}

int convert_dropped_pictures(const PluginHost& host, const std::vector<std::string>& files) {
  ConvertRequest request;
  request.inputs = files;
  request.beside_inputs = true;
  request.format = OutputFormat::Png;
  int status = run_convert(host, request);
  // The status is settled before the wait, so the key press has no part in it.
  status = finish_standard_output(status);
  if (started_by_explorer()) wait_for_a_key();
  return status;
}

}  // namespace ce2bp::cli
