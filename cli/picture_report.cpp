#include "cli/picture_report.h"

#include <cstdio>

namespace ce2bp::cli {

namespace {

constexpr int kColours = 4;

std::string colour(const Picture& picture, int index) {
  const uint8_t* quad = picture.colour(index);
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", quad[2], quad[1], quad[0]);
  return text;
}

const char* row_order(const Picture& picture) {
  return picture.top_down() ? "top row first" : "bottom row first";
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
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
  const Picture& picture = report.picture;
  std::string text = report.path + ": 2-bit bitmap, " + std::to_string(picture.width()) + " x " +
                     std::to_string(picture.rows()) + ", " + row_order(picture) +
                     ", palette";
  for (int i = 0; i < kColours; ++i) text += " " + colour(picture, i);
  return text;
}

std::string report_json(const std::vector<FileReport>& reports) {
  std::string out = "[";
  for (size_t i = 0; i < reports.size(); ++i) {
    const FileReport& report = reports[i];
    out += i == 0 ? "\n  {" : ",\n  {";
    out += "\"file\": " + json_string(report.path);
    out += ", \"supported\": " + std::string(report.supported ? "true" : "false");
    if (!report.error.empty()) {
      out += ", \"error\": " + json_string(report.error);
    } else if (report.supported) {
      const Picture& picture = report.picture;
      out += ", \"width\": " + std::to_string(picture.width());
      out += ", \"height\": " + std::to_string(picture.rows());
      out += ", \"rows\": \"" + std::string(picture.top_down() ? "top-down" : "bottom-up") + "\"";
      out += ", \"palette\": [";
      for (int c = 0; c < kColours; ++c) out += (c ? ", \"" : "\"") + colour(picture, c) + "\"";
      out += "]";
    }
    out += "}";
  }
  return out + (reports.empty() ? "]\n" : "\n]\n");
}

}  // namespace ce2bp::cli
