#include "cli/info_command.h"

#include <cstdio>
#include <cstring>

#include "cli/console.h"
#include "cli/interrupt_cleanup.h"
#include "cli/system.h"

namespace ce2bp::cli {

FileReport inspect(const PluginHost& host, const std::string& path) {
  FileReport report;
  report.path = path;
  StandardInputFile standard_input;
  std::string source = path;
  if (path == "-") {
    report.error = standard_input.copy();
    if (!report.error.empty()) return report;
    source = standard_input.path();
  }
  InputProbe probe = probe_input(source);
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
  if (report.error.empty()) report.error = host.picture_size(source, probe, &report.width, &report.height);
  std::memcpy(report.palette, probe.leading + layout::kPaletteOffset, sizeof report.palette);
  return report;
}

int run_info(const PluginHost& host, const std::vector<std::string>& files, bool json) {
  remove_temporaries_on_interrupt();
  Console console(false);
  std::vector<FileReport> reports;
  int status = 0;
  for (const std::string& path : files) {
    reports.push_back(inspect(host, path));
    const FileReport& report = reports.back();
    if (!report.error.empty()) {
      status |= console.failure(path, report.error);
    } else if (!json) {
      console.line(report_text(report));
    }
  }
  if (json) std::fputs(report_json(reports).c_str(), stdout);
  return status;
}

}  // namespace ce2bp::cli
