/*
 * Works out the expected GetPicture answer for arbitrary bytes. Size, dimension and range checks
 * run first, and each refusal returns the broken-data result with empty vectors. Past them every
 * read and write is in range, so the pixel loop needs no checks of its own.
 */
#include "tests/support/reference_decoder.h"

#include "tests/support/expected_codes.h"

namespace ce2bp::test {

namespace {

// Assembles a little-endian value without sign extension; callers cast to int32_t where a field is
// signed, so FF FF FF FF becomes -1. The caller must have checked that the bytes exist.
int64_t field(const std::vector<uint8_t>& file, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(file[at + i]) << (8 * i);
  return static_cast<int64_t>(value);
}

}  // namespace

ExpectedDecode reference_decode(const std::vector<uint8_t>& file, size_t start) {
  ExpectedDecode out{kBrokenData, {}, {}};
  // The start is compared first, because the unsigned subtraction would wrap for a start past the
  // end.
  if (start > file.size() || file.size() - start < 70) return out;
  const size_t size = file.size() - start;
  int64_t width = static_cast<int32_t>(field(file, start + 18, 4));
  int64_t height = static_cast<int32_t>(field(file, start + 22, 4));
  uint64_t off_bits = static_cast<uint64_t>(field(file, start + 10, 4));
  if (width <= 0 || height == 0 || height == INT32_MIN) return out;
  uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
  // Row lengths by the bitmap rule: whole 32-bit words of 2 and 4 bits a pixel.
  uint64_t stored_row = (static_cast<uint64_t>(width) * 2 + 31) / 32 * 4;
  uint64_t dib_row = (static_cast<uint64_t>(width) * 4 + 31) / 32 * 4;
  // Computed in 64 bits, where the largest possible product, about 2 to the 61st, does not wrap
  // before the comparison.
  if (stored_row * rows > 0x7FFFFFFF || dib_row * rows > 0x7FFFFFFF) return out;
  // The last row needs only its pixel bytes: width 5 with 3 rows needs 4 * 2 + 2 = 10 bytes, not
  // 12.
  uint64_t last_pixel_byte = stored_row * (rows - 1) + (static_cast<uint64_t>(width) + 3) / 4;
  if (off_bits > size || size - off_bits < last_pixel_byte) return out;

  out.result = kOk;
  out.header.assign(file.begin() + start + 14, file.begin() + start + 70);
  out.header.resize(104, 0);
  out.header[14] = 4;
  out.header[15] = 0;
  out.bits.assign(dib_row * rows, 0);
  // Whole stored bytes come across: the spare pairs after the last pixel too.
  uint64_t pixels_stored = (static_cast<uint64_t>(width) + 3) / 4 * 4;
  const uint8_t* pixels = file.data() + start + off_bits;
  for (uint64_t y = 0; y < rows; ++y) {
    for (uint64_t x = 0; x < pixels_stored; ++x) {
      uint8_t value = (pixels[y * stored_row + x / 4] >> (6 - 2 * (x % 4))) & 3;
      out.bits[y * dib_row + x / 2] |= static_cast<uint8_t>(x % 2 ? value : value << 4);
    }
  }
  return out;
}

}  // namespace ce2bp::test
