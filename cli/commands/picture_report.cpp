/*
 * Turns one FileReport into what a person or a script reads: a line of text or a JSON object on
 * one line. Both forms take size, row order and palette from the report and leave the hash out
 * when it is empty. The JSON is pieced together by hand, so the path and the error text go through
 * json_string, which repairs the UTF-8 before it escapes anything. The raw header fields come
 * last, each only if the file was long enough to hold it.
 */
#include "cli/commands/picture_report.h"

#include <cstdio>

#include "cli/commands/hex_text.h"
#include "cli/reading/colour.h"
#include "cli/terminal/refusal_words.h"
#include "cli/terminal/utf8.h"
#include "reader/bitmap_layout.h"

namespace ce2bp::cli {

namespace {

bool top_down(const FileReport& report) { return report.height < 0; }

std::string json_string(const std::string& text) {
  std::string valid = valid_utf8(text);
  std::string out = "\"";
  for (size_t at = 0; at < valid.size(); ++at) {
    auto c = static_cast<unsigned char>(valid[at]);
    char escaped[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else if (c == 0xC2 && at + 1 < valid.size() && static_cast<unsigned char>(valid[at + 1]) < 0xA0) {
      // U+0080 to U+009F are exact in JSON either way, but a terminal that
      // shows the JSON would take U+009B for an escape sequence.
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(valid[++at]));
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string headers_json(const FileReport& report) {
  const HeaderFields& fields = report.headers;
  std::string out = ", \"headers\": {\"file_size\": " + std::to_string(report.file_size);
  // Each field as far as the file holds it: a file cut inside its info
  // header still says its width and height.
  auto field = [&](const char* name, size_t offset, int64_t value) {
    // Each field is four bytes wide, so one at offset 18 needs 22 bytes present. The value travels
    // as int64_t so that unsigned fields above 2^31 and negative heights both print unchanged.
    if (fields.bytes_present >= offset + 4) out += ", \"" + std::string(name) + "\": " + std::to_string(value);
  };
  field("bfOffBits", layout::kOffBitsOffset, fields.off_bits);
  field("biWidth", layout::kWidthOffset, fields.width);
  field("biHeight", layout::kHeightOffset, fields.height);
  field("biSizeImage", layout::kSizeImageOffset, fields.size_image);
  field("biXPelsPerMeter", layout::kXPelsPerMeterOffset, fields.x_pixels_per_metre);
  field("biYPelsPerMeter", layout::kYPelsPerMeterOffset, fields.y_pixels_per_metre);
  field("biClrUsed", layout::kClrUsedOffset, fields.colours_used);
  field("biClrImportant", layout::kClrImportantOffset, fields.colours_important);
  return out + "}";
}

}  // namespace

std::string report_text(const FileReport& report) {
  if (!report.supported) return report.path + ": " + kNotTwoBitBitmap;
  std::string text = report.path + ": 2-bit bitmap, " + std::to_string(report.width) + " x " +
                     std::to_string(layout::row_count(report.height)) + ", " +
                     (top_down(report) ? "top row first" : "bottom row first") + ", palette";
  for (const Rgb& colour : report.palette) text += " " + hex_colour(colour);
  if (!report.hash.empty()) text += ", sha256 " + report.hash;
  return text;
}

std::string report_json(const FileReport& report) {
  std::string out = "{\"file\": " + json_string(report.path);
  if (valid_utf8(report.path) != report.path) out += ", \"file_bytes\": \"" + hex_text(report.path.data(), report.path.size()) + "\"";
  out += ", \"supported\": " + std::string(report.supported ? "true" : "false");
  // An error takes the place of the decoded fields, which are not filled in then.
  if (!report.error.empty()) {
    out += ", \"error\": " + json_string(report.error);
  } else if (report.supported) {
    out += ", \"width\": " + std::to_string(report.width);
    out += ", \"height\": " + std::to_string(layout::row_count(report.height));
    out += ", \"rows\": \"" + std::string(top_down(report) ? "top-down" : "bottom-up") + "\"";
    // Each separator carries the opening quote of the colour after it: the first also opens the
    // array, the later ones add just a comma.
    const char* separator = ", \"palette\": [\"";
    for (const Rgb& colour : report.palette) {
      out += separator + hex_colour(colour) + "\"";
      separator = ", \"";
    }
    out += "]";
    out += ", \"canonical\": " + std::string(report.canonical ? "true" : "false");
    if (!report.hash.empty()) out += ", \"sha256\": \"" + report.hash + "\"";
  }
  // Kept outside the branches above, so that a supported file with an error still shows its
  // headers.
  if (report.supported) out += headers_json(report);
  return out + "}";
}

}  // namespace ce2bp::cli
