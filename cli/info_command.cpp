/*
 * Reports on pictures from their headers. run_info() calls inspect() for each path in turn and
 * tells failures by a non-empty error in the report. Failures and text lines go out as each file
 * is done, while JSON waits until all reports are gathered.
 */
#include "cli/info_command.h"

#include <cstdio>
#include <cstring>

#include "cli/console.h"
#include "cli/input_file.h"
#include "cli/interrupt_cleanup.h"
#include "cli/system.h"
#include "cli/two_bit_writer.h"

namespace ce2bp::cli {

FileReport inspect(const PluginHost& host, const std::string& path) {
  FileReport report;
  report.path = path;
  InputFile input;
  report.error = input.open(path);
  if (!report.error.empty()) return report;
  const InputProbe& probe = input.probe();
  report.supported = host.supports(probe);
  // An unsupported file is not a failure: error stays empty, and run_info() still prints its
  // report.
  if (!report.supported) return report;
  // Nothing is decoded: the plug-in reports the size, and the headers the
  // command read say whether the picture could be decoded.
  report.error = decode_refusal(probe);
  // The plug-in is asked only when the headers give no refusal, so a refusal's wording is never
  // overwritten.
  if (report.error.empty()) report.error = host.picture_size(input.source(), probe, &report.width, &report.height);
  std::memcpy(report.palette, probe.leading + layout::kPaletteOffset, sizeof report.palette);
  report.canonical = is_canonical_2bp(probe.leading, probe.size);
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
      // Or-ing keeps an earlier failure in the status when later files succeed.
      status |= console.failure(path, report.error);
    } else if (!json) {
      console.line(report_text(report));
    }
  }
  // Failed files are in this list too, besides having been reported through the console.
  if (json) std::fputs(report_json(reports).c_str(), stdout);
  return status;
}

}  // namespace ce2bp::cli
