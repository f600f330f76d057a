// How stored pixel values become 8-bit colour, written once for both
// builds' readers (libpng and the command's BMP reader natively, the
// Imaging Component's rows on Windows), so that both make the same 2bp of
// the same file.
#pragma once

#include <cstdint>

#include "reader/rgb.h"

namespace ce2bp::cli {

// Value `x` of a row of `bits`-bit values (1, 2, 4 or 8), leftmost in the
// highest bits.
inline uint8_t packed_value(const uint8_t* row, uint32_t x, int bits) {
  if (bits == 8) return row[x];
  uint64_t bit = static_cast<uint64_t>(x) * static_cast<uint64_t>(bits);
  return static_cast<uint8_t>(row[bit / 8] >> (8 - bits - bit % 8) & ((1 << bits) - 1));
}

// A channel of 1 to 8 bits widened to 8 by repeating its bits from the
// top, as PNG asks of greys and the Imaging Component does for 5-5-5 and
// 5-6-5 BMPs (1 bit: 0 or 255; 2 bits: times 0x55; 5 bits: v << 3 | v >> 2).
inline uint8_t widen_channel(uint32_t value, int bits) {
  uint32_t widened = value;
  int filled = bits;
  for (; filled < 8; filled += bits) widened = widened << bits | value;
  return static_cast<uint8_t>(widened >> (filled - 8));
}

// A 16-bit channel rounded to the nearest 8-bit value, as libpng's scaling
// rounds it.
inline uint8_t round_16_to_8(uint32_t value) { return static_cast<uint8_t>((value * 255 + 32767) / 65535); }

// The colour of a 16-bit 5-5-5 or 5-6-5 pixel, blue in the lowest bits.
inline Rgb from_rgb555(uint32_t value) {
  return Rgb{widen_channel(value >> 10 & 0x1F, 5), widen_channel(value >> 5 & 0x1F, 5), widen_channel(value & 0x1F, 5)};
}
inline Rgb from_rgb565(uint32_t value) {
  return Rgb{widen_channel(value >> 11 & 0x1F, 5), widen_channel(value >> 5 & 0x3F, 6), widen_channel(value & 0x1F, 5)};
}

// A neutral row's three bytes for one pixel.
inline void put_colour(uint8_t* out, Rgb colour) {
  out[0] = colour.red;
  out[1] = colour.green;
  out[2] = colour.blue;
}

}  // namespace ce2bp::cli
