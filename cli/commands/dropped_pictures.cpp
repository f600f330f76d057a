#include "cli/commands/dropped_pictures.h"

#include <cstdio>

#include "cli/commands/convert_command.h"
#include "cli/system/interrupt_cleanup.h"
#include "cli/system/standard_streams.h"
#include "cli/system/system.h"
#include "cli/terminal/printable.h"

namespace ce2bp::cli {

namespace {

constexpr int kUsageMistake = 2;

bool is_picture(const PluginHost& host, const std::string& path) {
  CheckedFile file;
  InputProbe probe = file.open(path);
  return probe.kind == InputProbe::Kind::Regular && host.supports(probe.leading);
}

}  // namespace

bool are_dropped_files(const std::vector<std::string>& arguments) {
  if (!takes_dropped_files() || arguments.empty() || arguments[0].empty() || arguments[0][0] == '-') return false;
  CheckedFile file;
  return file.open(arguments[0]).kind == InputProbe::Kind::Regular;
}

int convert_dropped_files(const PluginHost& host, const std::vector<std::string>& files) {
  int status = 0;
  const std::string* refused = nullptr;
  for (const std::string& file : files) {
    if (!is_picture(host, file)) {
      refused = &file;
      break;
    }
  }
  if (refused != nullptr) {
    std::fprintf(stderr,
                 "ce2bp: %s is not a 2bp picture: ce2bp.exe converts the files dropped on it only when each "
                 "is one (ce2bp.exe help lists its commands)\n",
                 printable(*refused).c_str());
    status = kUsageMistake;
  } else {
    ConvertRequest request;
    request.inputs = files;
    request.beside_inputs = true;
    request.format = OutputFormat::Png;
    status = finish_standard_output(run_convert(host, request));
  }
  std::fflush(stderr);
  if (started_by_explorer()) {
    Waiting for_a_key;
    wait_for_a_key();
  }
  return status;
}

}  // namespace ce2bp::cli
