// A decoded input picture in one neutral form, whatever file it came from:
// its size, its resolution, and its rows from the top, either as indexes
// into its palette or as red, green and blue with any transparency already
// composited over the background. Readers hand the rows to a RowSink one at
// a time, so that nothing is held that the decoder itself does not hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/colour.h"

namespace ce2bp::cli {

// `colour` at `alpha` (0 transparent, 255 opaque) over `background`,
// rounded to the nearest value, in integers so that every build agrees.
inline Rgb composite(Rgb colour, uint8_t alpha, Rgb background) {
  auto mix = [alpha](int over, int under) {
    return static_cast<uint8_t>((over * alpha + under * (255 - alpha) + 127) / 255);
  };
  return Rgb{mix(colour.red, background.red), mix(colour.green, background.green),
             mix(colour.blue, background.blue)};
}

struct PictureFacts {
  uint32_t width = 0;
  uint32_t height = 0;
  // Not empty: the rows hold one index a pixel into these colours (already
  // composited where the file gave them transparency). Empty: the rows hold
  // red, green, blue for each pixel.
  std::vector<Rgb> palette;
  // As the file says them, 0 where it says nothing.
  uint32_t x_pixels_per_metre = 0;
  uint32_t y_pixels_per_metre = 0;
};

class RowSink {
 public:
  virtual ~RowSink() = default;
  // Called once, before any row. Empty to go on, else why not; then no row
  // follows.
  virtual std::string begin(const PictureFacts& facts) = 0;
  // The rows in order from the top. Empty to go on, else why not.
  virtual std::string row(const uint8_t* pixels) = 0;
};

}  // namespace ce2bp::cli
