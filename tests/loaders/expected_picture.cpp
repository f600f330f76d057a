/*
 * Builds the pictures that decoded output is compared with, and the valid and broken files to
 * decode. An ExpectedPicture holds one colour index a pixel with the top row first, whichever way
 * the file stores its rows. expected_from derives it straight from a TestPicture, while
 * expected_from_file goes through reference_decode and so also suits files changed byte by byte.
 * corpus gives the well-formed pictures, and hostile_cases pairs each broken file with the words
 * expected for its refusal.
 */
#include "tests/loaders/expected_picture.h"

#include "tests/support/expected_codes.h"
#include "tests/support/reference_decoder.h"

namespace ce2bp::test {

namespace {

// Reads little-endian, lowest byte first, and does not check the range: at + length must lie
// within bytes.
uint32_t field(const std::vector<uint8_t>& bytes, size_t at, int length) {
  uint32_t value = 0;
  for (int i = 0; i < length; ++i) value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

std::array<Colour, 4> colours_of(const uint8_t* quads) {
  std::array<Colour, 4> colours{};
  // A stored colour runs blue, green, red, reserved, so the indexes go backwards to give red
  // first, and the fourth byte is dropped.
  for (int i = 0; i < 4; ++i) colours[i] = {quads[4 * i + 2], quads[4 * i + 1], quads[4 * i]};
  return colours;
}

std::vector<uint8_t> with_u32(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
  put_u32(bytes, at, value);
  return bytes;
}

std::vector<uint8_t> with_u16(std::vector<uint8_t> bytes, size_t at, uint16_t value) {
  put_u16(bytes, at, value);
  return bytes;
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

}  // namespace

ExpectedPicture expected_from(const TestPicture& picture) {
  ExpectedPicture expected;
  expected.decodes = true;
  expected.width = picture.width;
  expected.rows = rows_of(picture);
  expected.colours = colours_of(picture.palette.data());
  expected.indexes.resize(picture.pixels.size());
  for (uint32_t y = 0; y < expected.rows; ++y) {
    // A positive height means the bottom row is stored first: with 4 rows, row 0 on top comes from
    // stored row 3. A negative height keeps the order.
    uint32_t stored = picture.height > 0 ? expected.rows - 1 - y : y;
    for (int32_t x = 0; x < picture.width; ++x) {
      expected.indexes[static_cast<size_t>(y) * picture.width + x] =
          picture.pixels[static_cast<size_t>(stored) * picture.width + x];
    }
  }
  return expected;
}

bool recognised_as_2bp(const std::vector<uint8_t>& file) {
  return file.size() >= 30 && file[0] == 'B' && file[1] == 'M' && field(file, 26, 2) == 1 && field(file, 28, 2) == 2;
}

ExpectedPicture expected_from_file(const std::vector<uint8_t>& file) {
  ExpectedPicture expected;
  // Both early returns come before decodes is set, and recognition comes first because
  // reference_decode answers a different question: whether the pixels can be read.
  if (!recognised_as_2bp(file)) return expected;
  ExpectedDecode reference = reference_decode(file, 0);
  if (reference.result != kOk) return expected;
  expected.decodes = true;
  expected.width = static_cast<int32_t>(field(file, 18, 4));
  auto height = static_cast<int32_t>(field(file, 22, 4));
  // The sign is changed in 64 bits because -(-2^31) does not fit in an int32_t.
  expected.rows = static_cast<uint32_t>(height < 0 ? -static_cast<int64_t>(height) : height);
  expected.colours = colours_of(file.data() + 54);
  uint32_t stride = dib_stride(expected.width);
  expected.indexes.resize(static_cast<size_t>(expected.width) * expected.rows);
  for (uint32_t y = 0; y < expected.rows; ++y) {
    uint32_t stored = height > 0 ? expected.rows - 1 - y : y;
    for (int32_t x = 0; x < expected.width; ++x) {
      // The reference gives 4-bit pixels, two a byte with the left one in the high half: x = 5 is
      // the low half of byte 2.
      uint8_t byte = reference.bits[static_cast<size_t>(stored) * stride + x / 2];
      expected.indexes[static_cast<size_t>(y) * expected.width + x] = x % 2 ? byte & 0x0F : byte >> 4;
    }
  }
  return expected;
}

std::vector<HostileCase> hostile_cases() {
  std::vector<uint8_t> valid = encode_2bp(patterned(13, 4));
  std::vector<uint8_t> tiny = headers_claiming(16384, 16384);
  tiny.resize(100);
  TestPicture unpadded = patterned(13, 4);
  // The 13th pixel sits alone in the last byte of its row. With no padding after it, dropping one
  // byte loses that pixel.
  unpadded.last_row_padded = false;
  std::vector<uint8_t> short_of_pixels = encode_2bp(unpadded);
  short_of_pixels.pop_back();

  const std::string no_bitmap = "not a 2-bit bitmap";
  const std::string no_pixels = "file ends before its pixel rows";
  // The words depend on which check fails first, so a file should break one rule and keep the
  // earlier ones. The 16384 x 16384 claim needs 8192 * 16384 bytes, or 128 MiB, which stays below
  // the 2 GiB limit and so fails for its missing pixels. The value 0x474E5089 is stored lowest
  // byte first, giving 89 50 4E 47, the start of a PNG.
  return {
      {"one byte", cut(valid, 1), no_bitmap},
      {"28 bytes, short of the bit count", cut(valid, 28), no_bitmap},
      {"an 8-bit BMP", eight_bit_bmp(9, 3), no_bitmap},
      {"no planes", with_u16(valid, 26, 0), no_bitmap},
      {"4 bits a pixel", with_u16(valid, 28, 4), no_bitmap},
      {"PNG signature", with_u32(valid, 0, 0x474E5089), no_bitmap},
      {"headers cut at 30 bytes", cut(valid, 30), "file ends inside its headers"},
      {"headers cut at 53 bytes", cut(valid, 53), "file ends inside its headers"},
      {"colour table cut at 69 bytes", cut(valid, 69), "file ends inside its colour table"},
      {"width 0", with_u32(valid, 18, 0), "has no valid size: the width is not positive"},
      {"width -13", with_u32(valid, 18, static_cast<uint32_t>(-13)), "has no valid size: the width is not positive"},
      {"height 0", with_u32(valid, 22, 0), "has no valid size: the height is 0"},
      {"height -2^31", with_u32(valid, 22, 0x80000000), "has no valid size: a height of -2147483648 has no row count"},
      {"strides overflow 32 bits", with_u32(with_u32(valid, 18, 0x40000000), 22, 0x40000000),
       "too large to decode: a block would pass 2 GiB"},
      {"4-bit rows of 2 GiB", with_u32(with_u32(valid, 18, 0x20000), 22, 0x40000),
       "too large to decode: a block would pass 2 GiB"},
      {"16384 x 16384 in 100 bytes", tiny, no_pixels},
      {"last pixel byte missing", short_of_pixels, no_pixels},
      {"bfOffBits past the end", with_u32(valid, 10, static_cast<uint32_t>(valid.size()) + 1), no_pixels},
      {"bfOffBits 0xFFFFFFFF", with_u32(valid, 10, 0xFFFFFFFF), no_pixels},
      {"rows beyond the file", with_u32(valid, 22, 400), no_pixels},
  };
}

std::vector<HostileCase> field_and_length_variations() {
  std::vector<HostileCase> cases;
  std::vector<uint8_t> valid = encode_2bp(patterned(21, 3));
  // The whole file is 70 + 3 * 8 = 94 bytes, so this gives 93 prefixes. The longest two, 92 and 93
  // bytes, still hold all the pixel bytes.
  for (size_t length = 1; length < valid.size(); ++length) {
    cases.push_back({"prefix of " + std::to_string(length), cut(valid, length), ""});
  }
  struct Field {
    const char* name;
    size_t offset;
    int bytes;
  };
  const Field fields[] = {
      {"bfType", 0, 2},       {"bfSize", 2, 4},        {"bfOffBits", 10, 4},      {"biSize", 14, 4},
      {"biWidth", 18, 4},     {"biHeight", 22, 4},     {"biPlanes", 26, 2},       {"biBitCount", 28, 2},
      {"biCompression", 30, 4}, {"biSizeImage", 34, 4}, {"biClrUsed", 46, 4},     {"biClrImportant", 50, 4},
  };
  const uint32_t values32[] = {0, 1, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000};
  const uint32_t values16[] = {0, 1, 0xFFFF, 0x7FFF, 0x8000};
  for (const Field& f : fields) {
    for (uint32_t value : f.bytes == 2 ? values16 : values32) {
      std::vector<uint8_t> bytes = f.bytes == 2 ? with_u16(valid, f.offset, static_cast<uint16_t>(value))
                                                : with_u32(valid, f.offset, value);
      cases.push_back({std::string(f.name) + " = " + std::to_string(value), bytes, ""});
    }
  }
  return cases;
}

std::vector<TestPicture> corpus() {
  struct Shape {
    int32_t width, height;
    uint32_t off_bits;
  };
  const Shape shapes[] = {{1, 1, 70},   {2, 3, 70},  {3, -3, 70},   {4, 1, 70},   {5, 2, 70},
                          {7, 5, 96},   {8, 8, 70},  {15, -4, 70},  {16, 4, 80},  {17, 2, 70},
                          {31, 3, 74},  {33, -2, 70}, {63, 5, 128}, {129, 3, 70}, {240, -2, 70},
                          {255, 7, 70}, {1000, 3, 71},
                          // More rows than a loader first keeps or reads in one
                          // piece, 150 KB: bottom-up, and top-down without the
                          // last row's padding.
                          {1000, 600, 70}, {1000, -600, 70}};
  std::vector<TestPicture> pictures;
  int index = 0;
  for (const Shape& shape : shapes) {
    TestPicture picture = patterned(shape.width, shape.height);
    picture.off_bits = shape.off_bits;
    picture.spare_pixel = static_cast<uint8_t>(index % 4);
    // Indexes 0, 3, 6 and so on lose the padding of their last row. The final shape is number 18
    // and relies on this, so a shape inserted before it would change which pictures are unpadded.
    picture.last_row_padded = index % 3 != 0;
    // Colours whose channels differ, so that a swapped red and blue shows.
    for (int i = 0; i < 4; ++i) {
      picture.palette[4 * i] = static_cast<uint8_t>(10 + 60 * i);         // blue
      picture.palette[4 * i + 1] = static_cast<uint8_t>(200 - 40 * i);    // green
      // Red also varies with the picture, so colours kept from an earlier one would show. The
      // highest value is 18 * 13 + 3 = 237, which fits a byte.
      picture.palette[4 * i + 2] = static_cast<uint8_t>(index * 13 + i);  // red
      picture.palette[4 * i + 3] = 0x5A;                                  // reserved, never shown
    }
    pictures.push_back(picture);
    ++index;
  }
  return pictures;
}

std::vector<uint8_t> eight_bit_bmp(int32_t width, int32_t rows) {
  // Rows are rounded up to 4 bytes, so a width of 9 takes 12. Both width and rows must be
  // positive.
  uint32_t stride = (static_cast<uint32_t>(width) + 3) / 4 * 4;
  uint32_t off_bits = 14 + 40 + 256 * 4;
  std::vector<uint8_t> file(off_bits + stride * rows, 0);
  file[0] = 'B';
  file[1] = 'M';
  put_u32(file, 2, static_cast<uint32_t>(file.size()));
  put_u32(file, 10, off_bits);
  put_u32(file, 14, 40);
  put_u32(file, 18, static_cast<uint32_t>(width));
  put_u32(file, 22, static_cast<uint32_t>(rows));
  put_u16(file, 26, 1);
  put_u16(file, 28, 8);
  put_u32(file, 46, 256);
  for (int i = 0; i < 256; ++i) {
    for (int channel = 0; channel < 3; ++channel) file[54 + 4 * i + channel] = static_cast<uint8_t>(i);
  }
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Rows are stored bottom-up, so y = 0, the top row, goes last in the file.
      file[off_bits + static_cast<size_t>(rows - 1 - y) * stride + x] = static_cast<uint8_t>((x + y) % 256);
    }
  }
  return file;
}

}  // namespace ce2bp::test
