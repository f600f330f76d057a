// A colour as every front end shows and writes it. Bitmaps store each
// colour entry as blue, green, red and a reserved byte (an RGBQUAD); this
// is the one place that order is read and written.
#pragma once

#include <cstdint>

namespace ce2bp {

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb& other) const {
    return red == other.red && green == other.green && blue == other.blue;
  }
  bool operator!=(const Rgb& other) const { return !(*this == other); }
};

// The colour of a 4-byte RGBQUAD, and the RGBQUAD of a colour (its
// reserved byte 0).
inline Rgb from_rgb_quad(const uint8_t* quad) { return Rgb{quad[2], quad[1], quad[0]}; }
inline void to_rgb_quad(Rgb colour, uint8_t* quad) {
  quad[0] = colour.blue;
  quad[1] = colour.green;
  quad[2] = colour.red;
  quad[3] = 0;
}

}  // namespace ce2bp
