/*
 * Turns FileReport records into output: report_text makes one line for a person, report_json an
 * array for programs. Both take colours, row count and row order from the same small helpers, so
 * the two forms agree.
 */
#include "cli/picture_report.h"

#include <cstdio>

#include "cli/utf8.h"

namespace ce2bp::cli {

namespace {

constexpr int kColours = 4;

std::string colour(const FileReport& report, int index) {
  // Entries are four bytes, so index 2 starts at byte 8. They are stored blue first and printed
  // red first: 00 80 ff becomes "#ff8000".
  const uint8_t* quad = report.palette + 4 * index;
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", quad[2], quad[1], quad[0]);
  return text;
}

int64_t rows(const FileReport& report) {
  // Widened before negating, because -2147483648 has no positive counterpart in 32 bits.
  int64_t height = report.height;
  return height < 0 ? -height : height;
}

bool top_down(const FileReport& report) { return report.height < 0; }

std::string json_string(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass for control
  // characters.
  for (unsigned char c : valid_utf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

std::string report_text(const FileReport& report) {
  if (!report.supported) return report.path + ": not a 2-bit bitmap";
  std::string text = report.path + ": 2-bit bitmap, " + std::to_string(report.width) + " x " +
                     std::to_string(rows(report)) + ", " +
                     (top_down(report) ? "top row first" : "bottom row first") + ", palette";
  for (int i = 0; i < kColours; ++i) text += " " + colour(report, i);
  return text;
}

std::string report_json(const std::vector<FileReport>& reports) {
  std::string out = "[";
  for (size_t i = 0; i < reports.size(); ++i) {
    const FileReport& report = reports[i];
    out += i == 0 ? "\n  {" : ",\n  {";
    out += "\"file\": " + json_string(report.path);
    out += ", \"supported\": " + std::string(report.supported ? "true" : "false");
    // An error takes precedence over `supported`, as the size and palette are then not filled in.
    // A file merely unsupported gets just its name and "supported": false.
    if (!report.error.empty()) {
      out += ", \"error\": " + json_string(report.error);
    } else if (report.supported) {
      out += ", \"width\": " + std::to_string(report.width);
      out += ", \"height\": " + std::to_string(rows(report));
      out += ", \"rows\": \"" + std::string(top_down(report) ? "top-down" : "bottom-up") + "\"";
      out += ", \"palette\": [";
      for (int c = 0; c < kColours; ++c) out += (c ? ", \"" : "\"") + colour(report, c) + "\"";
      out += "]";
      out += ", \"canonical\": " + std::string(report.canonical ? "true" : "false");
    }
    out += "}";
  }
  // An empty list comes out as "[]" on one line.
  return out + (reports.empty() ? "]\n" : "\n]\n");
}

}  // namespace ce2bp::cli
