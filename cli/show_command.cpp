#include "cli/show_command.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/console.h"
#include "cli/input_file.h"
#include "cli/info_command.h"
#include "cli/interrupt_cleanup.h"
#include "cli/system.h"

namespace ce2bp::cli {

namespace {

constexpr int kDefaultColumns = 80;
constexpr const char* kUpperHalfBlock = "\xE2\x96\x80";  // U+2580

// NO_COLOR set to anything but the empty string turns colour off.
bool colour_wanted(const ShowRequest& request) {
  const char* no_color = std::getenv("NO_COLOR");
  return !request.no_color && (no_color == nullptr || *no_color == '\0');
}

std::string colour_code(int layer, const uint8_t* quad) {
  char code[32];
  std::snprintf(code, sizeof code, "\033[%d;2;%d;%d;%dm", layer, quad[2], quad[1], quad[0]);
  return code;
}

// The picture as lines of cells: the upper half of each cell is one pixel
// (the foreground), the lower half the pixel beneath it (the background).
// Colours are set only where they change from the cell before.
std::string draw(const DecodedPicture& picture, int columns, int scale) {
  uint32_t width = static_cast<uint32_t>(picture.width());
  uint32_t rows = picture.rows();
  // Scaled down by the smallest whole factor that fits the columns, or up
  // by the factor asked for.
  uint32_t down = scale > 1 ? 1 : (width + columns - 1) / static_cast<uint32_t>(columns);
  if (down == 0) down = 1;
  uint32_t up = scale > 1 ? static_cast<uint32_t>(scale) : 1;
  uint64_t shown_width = up > 1 ? uint64_t{width} * up : (width + down - 1) / down;
  uint64_t shown_rows = up > 1 ? uint64_t{rows} * up : (rows + down - 1) / down;
  auto colour_at = [&](uint64_t x, uint64_t y) {
    uint32_t source_x = static_cast<uint32_t>(up > 1 ? x / up : x * down);
    uint32_t top = static_cast<uint32_t>(up > 1 ? y / up : y * down);
    uint32_t stored = picture.top_down() ? top : rows - 1 - top;
    uint8_t byte = picture.bits()[stored * picture.stride() + source_x / 2];
    return picture.colour((source_x % 2 ? byte : byte >> 4) & 3);
  };
  std::string out;
  for (uint64_t y = 0; y < shown_rows; y += 2) {
    std::string foreground, background;
    for (uint64_t x = 0; x < shown_width; ++x) {
      std::string upper = colour_code(38, colour_at(x, y));
      // An odd last row leaves the lower half to the terminal's own colour.
      std::string lower = y + 1 < shown_rows ? colour_code(48, colour_at(x, y + 1)) : "\033[49m";
      if (upper != foreground) out += foreground = upper;
      if (lower != background) out += background = lower;
      out += kUpperHalfBlock;
    }
    out += "\033[0m\n";
  }
  return out;
}

}  // namespace

int run_show(const PluginHost& host, const ShowRequest& request) {
  remove_temporaries_on_interrupt();
  Console console(false);
  int status = 0;
  if (!colour_wanted(request)) {
    std::fprintf(stderr, "ce2bp: colour is off (--no-color or NO_COLOR), so each file gets its info line\n");
    for (const std::string& path : request.files) {
      FileReport report = inspect(host, path);
      if (!report.error.empty()) {
        status |= console.failure(path, report.error);
      } else {
        console.line(report_text(report));
      }
    }
    return status;
  }
  enable_terminal_colours();
  int columns = request.width > 0 ? request.width : terminal_columns(1);
  if (columns <= 0) columns = kDefaultColumns;
  for (const std::string& path : request.files) {
    InputFile input;
    std::string error = input.open(path);
    if (error.empty() && !host.supports(input.probe())) error = "not a 2-bit bitmap";
    DecodedPicture picture;
    if (error.empty()) error = host.decode(input.source(), input.probe(), &picture);
    if (!error.empty()) {
      status |= console.failure(path, error);
      continue;
    }
    console.line(path + ": " + std::to_string(picture.width()) + " x " + std::to_string(picture.rows()));
    std::string cells = draw(picture, columns, request.scale);
    std::fwrite(cells.data(), 1, cells.size(), stdout);
  }
  return status;
}

}  // namespace ce2bp::cli
