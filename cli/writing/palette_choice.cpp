#include "cli/writing/palette_choice.h"

#include "cli/system/ascii_case.h"

namespace ce2bp::cli {

namespace {

// The four greys of Windows CE's 2-bit displays, in the order every 2-bit
// CE file seen so far has them.
constexpr std::array<Rgb, 4> kCeGreys = {Rgb{0x00, 0x00, 0x00}, Rgb{0x80, 0x80, 0x80},
                                         Rgb{0xC0, 0xC0, 0xC0}, Rgb{0xFF, 0xFF, 0xFF}};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool parse_colour(const std::string& text, Rgb* colour) {
  // PowerShell starts a comment at an unquoted #, so the digits alone are
  // a colour too; #RGB is CSS's short form, each digit doubled.
  size_t start = !text.empty() && text[0] == '#' ? 1 : 0;
  size_t digits = text.size() - start;
  if (digits != 3 && digits != 6) return false;
  size_t per_channel = digits / 3;
  uint8_t values[3];
  for (size_t i = 0; i < 3; ++i) {
    int high = hex_digit(text[start + per_channel * i]);
    int low = hex_digit(text[start + per_channel * i + per_channel - 1]);
    if (high < 0 || low < 0) return false;
    values[i] = static_cast<uint8_t>(high << 4 | low);
  }
  *colour = Rgb{values[0], values[1], values[2]};
  return true;
}

std::string parse_palette(const std::string& text, PaletteChoice* choice) {
  // Keywords are case-free, as the colours' hexadecimal digits are.
  std::string word = lower_ascii(text);
  if (word == "auto" || word == "choose") {
    choice->kind = word == "auto" ? PaletteChoice::Kind::Auto : PaletteChoice::Kind::Choose;
    return std::string();
  }
  choice->kind = PaletteChoice::Kind::Given;
  choice->entries = 4;
  if (word == "gray" || word == "grey") {
    choice->colours = kCeGreys;
    return std::string();
  }
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t comma = text.find(',', start);
    bool last = i == 3;
    if (last != (comma == std::string::npos) ||
        !parse_colour(text.substr(start, last ? std::string::npos : comma - start), &choice->colours[i])) {
      return "--palette takes auto, choose, gray or four colours RRGGBB,RRGGBB,RRGGBB,RRGGBB (or #RGB), not \"" +
             text + "\"";
    }
    start = comma + 1;
  }
  return std::string();
}

}  // namespace ce2bp::cli
