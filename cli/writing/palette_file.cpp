#include "cli/writing/palette_file.h"

#include <algorithm>

#include "cli/system/standard_streams.h"
#include "cli/writing/picture_source.h"
#include "reader/bitmap_layout.h"

namespace ce2bp::cli {

namespace {

// What the taker says to stop the reading once it has the palette; the
// rows of a palette's file are never needed.
constexpr const char* kTaken = "palette taken";

class PaletteTaker : public RowSink {
 public:
  std::string begin(const PictureFacts& facts) override {
    palette = facts.palette;
    return kTaken;
  }
  std::string row(const uint8_t*) override { return kTaken; }
  std::vector<Rgb> palette;
};

}  // namespace

std::string read_palette_file(const PluginHost& host, const std::string& path, PaletteChoice* choice) {
  // The pictures may come on standard input, which is read only once.
  if (names_standard_stream(path)) return "takes a file, not standard input";
  InputFile input;
  std::string error = input.open(path, nullptr);
  if (!error.empty()) return error;
  PaletteTaker taker;
  error = read_picture_rows(host, input, choice->background, taker);
  if (error != kTaken) return error;
  if (taker.palette.empty()) return "has no palette: a 2bp, or a PNG or BMP with a palette of at most 4 colours, gives one";
  if (taker.palette.size() > layout::kPaletteEntries) {
    return "has a palette of " + std::to_string(taker.palette.size()) + " colours; a 2bp holds 4";
  }
  choice->kind = PaletteChoice::Kind::Given;
  choice->entries = static_cast<int>(taker.palette.size());
  choice->colours = {};
  std::copy(taker.palette.begin(), taker.palette.end(), choice->colours.begin());
  return std::string();
}

}  // namespace ce2bp::cli
