/*
 * Checks the 2-bit to 4-bit widening functions against two small pixel readers written from the
 * bit layout alone, so a lost or swapped pixel is reported by its index. Both the scalar function
 * and the one chosen for Sse2 get all 256 byte values; the latter also gets lengths 0 to 69 inside
 * a guarded buffer.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "reader/widening.h"

namespace ce2bp::test {
namespace {

// Pixel k of the stored bytes by the 2-bit rule, and nibble k of the output
// by the 4-bit rule.
uint8_t stored_pixel(const std::vector<uint8_t>& in, size_t k) {
  return (in[k / 4] >> (6 - 2 * (k % 4))) & 3;
}
uint8_t widened_pixel(const std::vector<uint8_t>& out, size_t k) {
  return k % 2 ? out[k / 2] & 0x0F : out[k / 2] >> 4;
}

void expect_every_pixel_kept(const std::vector<uint8_t>& in, const std::vector<uint8_t>& out) {
  for (size_t k = 0; k < in.size() * 4; ++k) {
    ASSERT_EQ(widened_pixel(out, k), stored_pixel(in, k)) << "pixel " << k;
  }
}

TEST(Widening, EveryByteValueOnBothPaths) {
  std::vector<uint8_t> in(256);
  for (int i = 0; i < 256; ++i) in[i] = static_cast<uint8_t>(i);
  for (auto widen : {widen_bytes_scalar, widening_function(WideningPath::Sse2)}) {
    // Prefilled with 0xFF so that a nibble left unwritten reads 15, which no 2-bit pixel can
    // equal.
    std::vector<uint8_t> out(512, 0xFF);
    widen(in.data(), in.size(), out.data());
    expect_every_pixel_kept(in, out);
  }
}

TEST(Widening, VectorPathHandlesEveryTailLengthAndWritesNoFurther) {
  std::mt19937 random(7);
  for (size_t count = 0; count < 70; ++count) {
    std::vector<uint8_t> in(count);
    for (uint8_t& byte : in) byte = static_cast<uint8_t>(random());
    // Four guard bytes lie on each side of the output; at count 0 the buffer is guards only.
    std::vector<uint8_t> out(2 * count + 8, 0xAB);
    widening_function(WideningPath::Sse2)(in.data(), count, out.data() + 4);
    std::vector<uint8_t> widened(out.begin() + 4, out.begin() + 4 + 2 * count);
    expect_every_pixel_kept(in, widened);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(out[i], 0xAB) << count;
      EXPECT_EQ(out[out.size() - 1 - i], 0xAB) << count;
    }
  }
}

}  // namespace
}  // namespace ce2bp::test
