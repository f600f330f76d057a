// Builds 2bp files and the DIBs expected from them, from the bitmap format's
// own rules, without any of the plug-in's code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ce2bp::test {

struct TestPicture {
  int32_t width = 1;
  int32_t height = 1;           // negative: stored top row first
  std::vector<uint8_t> pixels;  // |height| rows of width palette indexes, in stored order
  std::array<uint8_t, 16> palette = {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0,
                                     0x70, 0x80, 0x90, 0, 0xA0, 0xB0, 0xC0, 0};
  uint32_t off_bits = 70;
  uint32_t info_size = 40;
  uint16_t planes = 1;
  uint16_t bit_count = 2;
  uint32_t size_image = 0x1234;  // copied through, so a recognisable value
  uint8_t spare_pixel = 0;       // value of the bit pairs after a row's last pixel
  uint8_t row_padding = 0xEE;    // value of the bytes after a row's pixel bytes
  bool last_row_padded = true;   // false: the file ends right after the last pixel byte
};

// A picture whose pixels mix all four values in a pattern that differs
// from row to row.
TestPicture patterned(int32_t width, int32_t height);

uint32_t rows_of(const TestPicture& picture);
// Row lengths by the bitmap rule: bits per row rounded up to 32-bit words.
uint32_t stored_stride(int32_t width);
uint32_t dib_stride(int32_t width);

std::vector<uint8_t> encode_2bp(const TestPicture& picture);
// The headers and palette of a 2bp claiming `width` x `height` pixels, and
// nothing after them: a file that makes readers plan for a large picture
// without holding one (sparse files grow it to the rows it claims).
std::vector<uint8_t> headers_claiming(int32_t width, int32_t height);

// The 104-byte header block: the info header as written, biBitCount 4, the
// palette, then twelve zeroed colour entries.
std::vector<uint8_t> expected_header_block(const TestPicture& picture);

// The 4-bit rows: pixel k of a row in nibble k (high nibble first), the
// spare pairs of the last stored byte after them, zero to the row's end.
std::vector<uint8_t> expected_bits(const TestPicture& picture);

void put_u16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);
void put_u32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);

}  // namespace ce2bp::test
