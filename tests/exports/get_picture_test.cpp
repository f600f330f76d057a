/*
 * Tests the plug-in's get_picture by running bitmaps through it and comparing the two blocks it
 * hands back, a header block and a block of 4-bit pixels. A TestPicture describes a bitmap,
 * encode_2bp turns it into file bytes, TempFile puts them on disk, and decode makes the call and
 * collects the result, the blocks and their lock counts. Expected blocks come from the same
 * TestPicture or are written out by hand. The later tests cover refusals, where the code must fit
 * the cause and the caller's slots must stay as they were.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/bitmap_writer.h"
#include "tests/support/decode_check.h"
#include "tests/support/plugin_api.h"
#include "tests/support/temp_file.h"

namespace ce2bp::test {
namespace {

// start_offset is both the amount of junk put before the bitmap and the offset passed to the call.
// For bits_bytes, 17 pixels are 68 bits, rounded up to three 32-bit words or 12 bytes, so 17x2
// expects 24.
struct PictureCase {
  const char* name;
  TestPicture picture;
  size_t start_offset;
  size_t bits_bytes;  // DIB stride (4-bit pixels in whole words) times rows
};

// The picture is taken by value, so the change is made to a copy and the call can stand inside a
// table's initialiser.
TestPicture with(TestPicture picture, const std::function<void(TestPicture&)>& change) {
  change(picture);
  return picture;
}

std::vector<PictureCase> picture_cases() {
  return {
      {"1x1", with(patterned(1, 1), [](TestPicture& p) { p.pixels = {3}; }), 0, 4},
      {"1x1 spare pairs set", with(patterned(1, 1), [](TestPicture& p) { p.spare_pixel = 2; }), 0, 4},
      {"5x1 fills its row", patterned(5, 1), 0, 4},
      {"17x2", with(patterned(17, 2), [](TestPicture& p) { p.spare_pixel = 1; }), 0, 24},
      {"240x80", patterned(240, 80), 0, 9600},
      // Rows without padding, widened as one run: the spare pairs of each
      // row's last byte still land in that row, and the next row starts
      // where it should.
      {"253x5 rows end to end", with(patterned(253, 5), [](TestPicture& p) { p.spare_pixel = 3; }), 0, 640},
      {"1019x3 rows with long tails", with(patterned(1019, 3), [](TestPicture& p) { p.spare_pixel = 2; }), 0,
       1536},
      // Pixels 3, 2, 1, 0: the stored byte 0xE4 becomes 0x32 0x10.
      {"byte E4", with(patterned(4, 1), [](TestPicture& p) { p.pixels = {3, 2, 1, 0}; }), 0, 4},
      {"start offset 128", patterned(33, 7), 128, 140},
      // The bytes present count from the start offset, not from 0.
      {"start offset 128, last row unpadded",
       with(patterned(33, 7), [](TestPicture& p) { p.last_row_padded = false; }), 128, 140},
      {"bfOffBits gap", with(patterned(12, 3), [](TestPicture& p) { p.off_bits = 100; }), 0, 24},
      {"biSize 108", with(patterned(12, 3), [](TestPicture& p) { p.info_size = 108; }), 0, 24},
      {"top-down", patterned(6, -4), 0, 16},
      {"last row unpadded", with(patterned(9, 3), [](TestPicture& p) { p.last_row_padded = false; }), 0, 24},
      {"wide", patterned(1000, 3), 0, 1500},
      // A bits block over two 2 MiB pages, so that a whole one lies inside
      // it wherever it starts: the native stand-in asks for huge pages there.
      {"4100x2050", patterned(4100, 2050), 0, 2052 * 2050},
  };
}

TEST(GetPicture, DecodesEachCaseToTheExpectedDib) {
  for (const PictureCase& c : picture_cases()) {
    std::vector<uint8_t> bytes = encode_2bp(c.picture);
    TempFile file(behind_junk(bytes, c.start_offset));
    Decoded out = decode(file.c_str(), static_cast<int32_t>(c.start_offset));
    ASSERT_EQ(out.result, kOk) << c.name;
    EXPECT_EQ(out.header, expected_header_block(c.picture)) << c.name;
    // The size comes from the table, not from expected_bits, so a wrong stride shared by the
    // plug-in and the helper would still show.
    EXPECT_EQ(out.bits.size(), c.bits_bytes) << c.name;
    EXPECT_EQ(out.bits, expected_bits(c.picture)) << c.name;
    // A nonzero count here would mean a block handed over still locked. Under Win32 rules a fixed
    // block's count stays 0 even when locked, so the held count of 1 below also tells a moveable
    // block from a fixed one.
    EXPECT_EQ(out.header_locks, 0u) << c.name;
    EXPECT_EQ(out.bits_locks, 0u) << c.name;
    // Hosts are handed moveable blocks (LMEM_MOVEABLE), which they lock.
    EXPECT_EQ(out.header_locks_held, 1u) << c.name;
    EXPECT_EQ(out.bits_locks_held, 1u) << c.name;
  }
}

TEST(GetPicture, StoredByteE4BecomesThirtyTwoAndTen) {
  TestPicture picture = patterned(4, 1);
  picture.pixels = {3, 2, 1, 0};
  TempFile file(encode_2bp(picture));
  Decoded out = decode(file.c_str(), 0);
  ASSERT_EQ(out.result, kOk);
  // 0xE4 is 11 10 01 00 in binary, and each pair widens to a nibble. The two zeros fill the row up
  // to a 32-bit word.
  EXPECT_EQ(out.bits, (std::vector<uint8_t>{0x32, 0x10, 0, 0}));
}

TEST(GetPicture, HeaderBlockKeepsEveryFieldButTheBitCount) {
  TestPicture picture = patterned(3, 2);
  // No size computed for a 3x2 picture comes near this value, so a field that was recalculated or
  // cleared would show.
  picture.size_image = 0xCAFE;
  TempFile file(encode_2bp(picture));
  Decoded out = decode(file.c_str(), 0);
  ASSERT_EQ(out.result, kOk);
  // 104 is the 40-byte info header plus the 16 colours of a 4-bit bitmap at 4 bytes each.
  ASSERT_EQ(out.header.size(), 104u);
  EXPECT_EQ(out.header[14] | out.header[15] << 8, 4);           // biBitCount
  EXPECT_EQ(out.header[20] | out.header[21] << 8, 0xCAFE);      // biSizeImage
  EXPECT_EQ(std::vector<uint8_t>(out.header.begin() + 40, out.header.begin() + 56),
            std::vector<uint8_t>(picture.palette.begin(), picture.palette.end()));
  // The file supplies 4 colours, and the 12 entries after them must be zero rather than leftover
  // memory.
  EXPECT_EQ(std::vector<uint8_t>(out.header.begin() + 56, out.header.end()),
            std::vector<uint8_t>(48, 0));
}

// Reads a pixel of a stored 2-bit file by the format's rule.
uint8_t stored_pixel(const std::vector<uint8_t>& file, uint32_t off_bits, uint32_t stride,
                     uint32_t x, uint32_t y) {
  uint8_t byte = file[off_bits + y * stride + x / 4];
  // The leftmost pixel sits in the top two bits: x = 5 falls in the row's second byte, shifted
  // right by 4.
  return (byte >> (6 - 2 * (x % 4))) & 3;
}

TEST(GetPicture, SampleFilesKeepEveryPixelAndColour) {
  struct Sample {
    const char* name;
    std::vector<uint8_t> palette;
  };
  const Sample samples[] = {
      {"pal2.bmp", {0, 0, 0, 0, 85, 85, 85, 0, 170, 170, 170, 0, 255, 255, 255, 0}},
      {"pal2color.bmp", {0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 255, 255, 0}},
  };
  for (const Sample& sample : samples) {
    std::string path = fixture_path(sample.name);
    std::vector<uint8_t> file = read_file(path);
    Decoded out = decode(path.c_str(), 0);
    ASSERT_EQ(out.result, kOk) << sample.name;
    // Colours are stored blue, green, red, reserved. Swapped channels go unnoticed in the grey
    // pal2.bmp but show in pal2color.bmp, whose second entry is red and third blue.
    EXPECT_EQ(std::vector<uint8_t>(out.header.begin() + 40, out.header.begin() + 56),
              sample.palette);
    EXPECT_EQ(std::vector<uint8_t>(out.header.begin(), out.header.begin() + 14),
              std::vector<uint8_t>(file.begin() + 14, file.begin() + 28));
    EXPECT_EQ(out.header[14], 4);
    // 127 pixels: 32 stored bytes, a stride of 32 and a DIB stride of 64.
    ASSERT_EQ(out.bits.size(), 64u * 64u);
    int mismatches = 0;
    for (uint32_t y = 0; y < 64; ++y) {
      for (uint32_t x = 0; x < 127; ++x) {
        uint8_t byte = out.bits[y * 64 + x / 2];
        uint8_t got = x % 2 ? byte & 0x0F : byte >> 4;
        // Row y is compared with stored row y, since decoding keeps the row order. Counting
        // mismatches gives one failure per file instead of up to 8128.
        mismatches += got != stored_pixel(file, 70, 32, x, y);
      }
    }
    EXPECT_EQ(mismatches, 0) << sample.name;
  }
}

TEST(GetPicture, SourcesThatAreNotFilesAllocateNothing) {
  std::vector<uint8_t> bytes = encode_2bp(patterned(5, 3));
  Decoded memory = decode(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<int32_t>(bytes.size()), 1);
  EXPECT_EQ(memory.result, kNotImplemented);
  EXPECT_TRUE(memory.slots_untouched);
  for (uint32_t flags : {2u, 3u, 7u, 11u}) {
    Decoded out = decode(nullptr, 0, flags);
    EXPECT_EQ(out.result, kUnsupportedSource) << flags;
    EXPECT_TRUE(out.slots_untouched);
  }
  // The kind is decided before the slots are looked at.
  EXPECT_EQ(plugin().get_picture(nullptr, 0, 1, nullptr, nullptr, nullptr, 0), kNotImplemented);
  for (uint32_t flags = 2; flags <= 7; ++flags) {
    EXPECT_EQ(plugin().get_picture(nullptr, 0, flags, nullptr, nullptr, nullptr, 0), kUnsupportedSource)
        << flags;
  }
  TempFile file(bytes);
  // Bit 3 plays no part in choosing the source, so 8 means a file just as 0 does, and 11 above
  // counts as 3.
  EXPECT_EQ(decode(file.c_str(), 0, 8).result, kOk);
}

TEST(GetPicture, RefusedFilesLeaveTheSlotsUntouched) {
  TestPicture valid = patterned(17, 4);
  std::vector<uint8_t> bytes = encode_2bp(valid);
  auto with_field = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> changed = bytes;
    put_u32(changed, offset, value);
    return changed;
  };
  auto cut = [&](size_t length) { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + length); };
  // 17 pixels take 5 stored bytes in a row of 8: 3 full rows and 5 bytes.
  size_t pixels_end = 70 + 8 * 3 + 5;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int32_t offset;
    int32_t answer;
  };
  // Several values are picked for 32-bit arithmetic that would wrap. With 0xFFFFFFF0, adding the
  // 29 bytes needed gives 13, which seems to lie inside the file. Height 0x0AAAAAAB times a
  // 12-byte row is 2^31 + 4. Width 2^31-1 makes a row of 2^30 bytes, and four of those come to
  // 2^32, or 0 once wrapped.
  const Case cases[] = {
      {"negative offset", bytes, -4, kFileError},
      {"69 header bytes", cut(69), 0, kBrokenData},
      {"offset past the end", bytes, 1 << 20, kBrokenData},
      {"width 0", with_field(18, 0), 0, kBrokenData},
      {"width -1", with_field(18, 0xFFFFFFFF), 0, kBrokenData},
      {"height 0", with_field(22, 0), 0, kBrokenData},
      {"height -2^31", with_field(22, 0x80000000), 0, kBrokenData},
      {"last pixel byte missing", cut(pixels_end - 1), 0, kBrokenData},
      {"bfOffBits past the end", with_field(10, 0xFFFFFFF0), 0, kBrokenData},
      {"bits block over 2^31", with_field(22, 0x0AAAAAAB), 0, kBrokenData},
      {"width 2^31-1", with_field(18, 0x7FFFFFFF), 0, kBrokenData},
  };
  for (const Case& c : cases) {
    TempFile file(c.file);
    Decoded out = decode(file.c_str(), c.offset);
    EXPECT_EQ(out.result, c.answer) << c.name;
    EXPECT_TRUE(out.slots_untouched) << c.name;
  }
  // The three bytes cut here are padding of the last row. No pixel is lost, so the file must
  // decode, while one byte less is refused above.
  TempFile last_padding_missing(cut(pixels_end));
  EXPECT_EQ(decode(last_padding_missing.c_str(), 0).result, kOk);
  EXPECT_EQ(decode(missing_path().c_str(), 0).result, kFileError);
  EXPECT_EQ(decode(nullptr, 0).result, kFileError);
}

TEST(GetPicture, NullSlotsAreNeverWritten) {
  TempFile file(encode_2bp(patterned(5, 3)));
  HostBlock slot = nullptr;
  // One missing slot is enough to refuse the call, and the slot that was given must not receive a
  // block either.
  EXPECT_EQ(plugin().get_picture(file.c_str(), 0, 0, nullptr, &slot, nullptr, 0), kBrokenData);
  EXPECT_EQ(plugin().get_picture(file.c_str(), 0, 0, &slot, nullptr, nullptr, 0), kBrokenData);
  EXPECT_EQ(slot, nullptr);
}

}  // namespace
}  // namespace ce2bp::test
