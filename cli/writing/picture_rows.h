// A decoded input picture in one neutral form, whatever file it came from:
// its size, its resolution, and its rows from the top, either as indexes
// into its palette or as red, green and blue with any transparency already
// composited over the background. Readers hand the rows to a RowSink one at
// a time, so that nothing is held that the decoder itself does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "reader/rgb.h"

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

// How many elements a row buffer of `pixels` pixels, `per_pixel` elements
// each, holds. The size rule lets widths up to 2^31 - 1 through: three
// bytes or twelve error terms a pixel then pass what a 32-bit size_t
// holds, where the product would wrap and a short buffer be overrun. Such
// a row is a shortage, thrown as one.
template <typename Element>
size_t row_elements(uint64_t pixels, uint64_t per_pixel) {
  // Both factors are far below 2^32, so the product cannot wrap here.
  uint64_t elements = pixels * per_pixel;
  if (elements > static_cast<uint64_t>(PTRDIFF_MAX) / sizeof(Element)) throw std::bad_alloc();
  return static_cast<size_t>(elements);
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
