// How the writing direction compares colours: the "redmean" distance that
// picks a pixel's entry, and the luma that orders a palette. Integers only,
// so that every build picks the same.
#pragma once

#include <cstdint>

#include "cli/reading/colour.h"

namespace ce2bp::cli {

inline uint32_t packed(Rgb colour) {
  return static_cast<uint32_t>(colour.red) << 16 | static_cast<uint32_t>(colour.green) << 8 | colour.blue;
}

// The "redmean" weighting of RGB distance: red and blue count more or less
// as the colours are redder, green counts most, as the eye sees them. Scaled
// by 512 to stay in integers: (1024 + r1 + r2) dR^2 + 2048 dG^2 +
// (1534 - r1 - r2) dB^2, at most about 3.4e8.
inline uint32_t distance(Rgb a, Rgb b) {
  int red_sum = a.red + b.red;
  int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
  return static_cast<uint32_t>((1024 + red_sum) * dr * dr + 2048 * dg * dg + (1534 - red_sum) * db * db);
}

// Luma in the weights of BT.601, times 1000.
inline uint32_t luma(Rgb colour) { return 299u * colour.red + 587u * colour.green + 114u * colour.blue; }

// Dark to light by luma, ties broken by the RGB value.
inline bool darker(Rgb a, Rgb b) {
  if (luma(a) != luma(b)) return luma(a) < luma(b);
  return packed(a) < packed(b);
}

}  // namespace ce2bp::cli
