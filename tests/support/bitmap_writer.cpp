/*
 * Builds test pictures, the 2bp bytes that store them and the header block and 4-bit rows a
 * decoder should return. The encoder and the expected rows start from the same TestPicture but
 * compute their layouts separately, so comparing decoded output with them tests the conversion.
 * Rows stay in stored order throughout: the sign of the height is written to the header but moves
 * no row.
 */
#include "tests/support/bitmap_writer.h"

#include <cstdlib>

namespace ce2bp::test {

TestPicture patterned(int32_t width, int32_t height) {
  TestPicture picture;
  picture.width = width;
  picture.height = height;
  uint32_t rows = rows_of(picture);
  picture.pixels.resize(static_cast<size_t>(width) * rows);
  for (uint32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // The (x / 7) * y term breaks the plain period of four: at y = 1, x = 6 gives 9 % 4 = 1,
      // while x = 7 gives 11 % 4 = 3.
      picture.pixels[y * width + x] = static_cast<uint8_t>((x + 3 * y + (x / 7) * y) % 4);
    }
  }
  return picture;
}

uint32_t rows_of(const TestPicture& picture) {
  // Widened before taking the absolute value, because -2147483648 has no positive int32_t
  // counterpart; the result 2147483648 still fits uint32_t.
  return static_cast<uint32_t>(std::llabs(static_cast<long long>(picture.height)));
}

// For width 17, 34 bits round up to two words, 8 bytes; the 4-bit row below needs 68 bits, three
// words, 12 bytes.
uint32_t stored_stride(int32_t width) { return (static_cast<uint32_t>(width) * 2 + 31) / 32 * 4; }
uint32_t dib_stride(int32_t width) { return (static_cast<uint32_t>(width) * 4 + 31) / 32 * 4; }

void put_u16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void put_u32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> headers_claiming(int32_t width, int32_t height) {
  // The 4 x 1 picture encodes to 74 bytes; the resize below cuts its only row off. The size field
  // at offset 2 keeps saying 74.
  std::vector<uint8_t> bytes = encode_2bp(patterned(4, 1));
  put_u32(bytes, 18, static_cast<uint32_t>(width));
  put_u32(bytes, 22, static_cast<uint32_t>(height));
  bytes.resize(70);
  return bytes;
}

std::vector<uint8_t> encode_2bp(const TestPicture& picture) {
  uint32_t rows = rows_of(picture);
  uint32_t stride = stored_stride(picture.width);
  uint32_t pixel_bytes = (static_cast<uint32_t>(picture.width) + 3) / 4;
  size_t size = picture.off_bits + static_cast<size_t>(stride) * rows;
  // Only the final row loses its padding. At width 5 a row has 2 pixel bytes in a stride of 4, so
  // the file ends 2 bytes earlier.
  if (!picture.last_row_padded) size -= stride - pixel_bytes;
  // At least 70 bytes are allocated so that the header and palette writes stay in range even for a
  // smaller computed size; the final resize cuts back to that size.
  std::vector<uint8_t> file(size < 70 ? 70 : size, 0);
  file[0] = 'B';
  file[1] = 'M';
  put_u32(file, 2, static_cast<uint32_t>(size));
  put_u32(file, 10, picture.off_bits);
  put_u32(file, 14, picture.info_size);
  put_u32(file, 18, static_cast<uint32_t>(picture.width));
  put_u32(file, 22, static_cast<uint32_t>(picture.height));
  put_u16(file, 26, picture.planes);
  put_u16(file, 28, picture.bit_count);
  put_u32(file, 30, 0);  // BI_RGB
  put_u32(file, 34, picture.size_image);
  put_u32(file, 38, 2835);
  put_u32(file, 42, 2836);
  put_u32(file, 46, 4);
  put_u32(file, 50, 3);
  for (size_t i = 0; i < 16; ++i) file[54 + i] = picture.palette[i];
  // A gap between the palette and the pixels holds a recognisable filler.
  for (size_t i = 70; i < picture.off_bits && i < file.size(); ++i) file[i] = 0xA5;
  for (uint32_t y = 0; y < rows; ++y) {
    size_t row = picture.off_bits + static_cast<size_t>(y) * stride;
    // The file size check matters for an unpadded last row, whose padding bytes would lie past the
    // end.
    for (uint32_t i = pixel_bytes; i < stride && row + i < file.size(); ++i) {
      file[row + i] = picture.row_padding;
    }
    for (uint32_t x = 0; x < pixel_bytes * 4; ++x) {
      uint8_t value = x < static_cast<uint32_t>(picture.width)
                          ? picture.pixels[static_cast<size_t>(y) * picture.width + x]
                          : picture.spare_pixel;
      // Pixels are merged with OR into zeroed bytes and are not masked, so pixel and spare values
      // must be 0 to 3 or they spill into their neighbours.
      file[row + x / 4] |= static_cast<uint8_t>(value << (6 - 2 * (x % 4)));
    }
  }
  file.resize(size);
  return file;
}

std::vector<uint8_t> expected_header_block(const TestPicture& picture) {
  std::vector<uint8_t> file = encode_2bp(picture);
  std::vector<uint8_t> block(104, 0);
  for (size_t i = 0; i < 56; ++i) block[i] = file[14 + i];
  // Block offset 14 is file offset 28, the bit count, since the copy starts at file offset 14.
  put_u16(block, 14, 4);
  return block;
}

std::vector<uint8_t> expected_bits(const TestPicture& picture) {
  uint32_t rows = rows_of(picture);
  uint32_t stride = dib_stride(picture.width);
  // Rounded up to whole stored bytes: width 5 gives 8 pixels, the last three of them spare. They
  // fill 4 output bytes, which the 4-byte row can hold.
  uint32_t stored_pixels = (static_cast<uint32_t>(picture.width) + 3) / 4 * 4;
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * rows, 0);
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < stored_pixels; ++x) {
      uint8_t value = x < static_cast<uint32_t>(picture.width)
                          ? picture.pixels[static_cast<size_t>(y) * picture.width + x]
                          : picture.spare_pixel;
      bits[static_cast<size_t>(y) * stride + x / 2] |= static_cast<uint8_t>(value << (x % 2 ? 0 : 4));
    }
  }
  return bits;
}

}  // namespace ce2bp::test
