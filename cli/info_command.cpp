#include "cli/info_command.h"

#include "cli/colour.h"
#include "cli/console.h"
#include "cli/input_file.h"
#include "cli/standard_streams.h"
#include "reader/bitmap_layout.h"

namespace ce2bp::cli {

FileReport inspect(const PluginHost& host, const std::string& path) {
  FileReport report;
  report.path = path;
  InputFile input;
  report.error = input.open(path, [&host](const uint8_t* leading) { return host.supports(leading); });
  if (!report.error.empty()) return report;
  const InputProbe& probe = input.probe();
  report.supported = host.supports(probe.leading);
  if (!report.supported) return report;
  // Nothing is decoded: the plug-in reports the size, and the headers the
  // command read say whether the picture could be decoded.
  report.error = decode_refusal(probe);
  if (report.error.empty()) {
    report.error = host.picture_size(input.plugin_name(), probe, &report.width, &report.height);
  }
  for (size_t i = 0; i < layout::kPaletteEntries; ++i) {
    report.palette[i] = from_rgb_quad(probe.leading + layout::kPaletteOffset + layout::kRgbQuadBytes * i);
  }
  return report;
}

int run_info(const PluginHost& host, const std::vector<std::string>& files, bool json) {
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
  if (json) print_standard_output(report_json(reports));
  return status;
}

}  // namespace ce2bp::cli
