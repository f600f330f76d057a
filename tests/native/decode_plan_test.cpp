/*
 * Checks the arithmetic that comes before any pixel is touched: 70 header bytes and a claimed file
 * length go into plan_decode, which answers with a status and, on Ok, the sizes in a DecodePlan.
 * No file is needed, so gigabyte pictures cost nothing to test. The last test passes a finished
 * plan to widen_rows, whose buffers must be at least as long as the plan says.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "reader/decoder.h"
#include "tests/support/bitmap_writer.h"

namespace ce2bp::test {
namespace {

// The 70 leading bytes of a picture with these header fields.
struct Leading {
  uint8_t bytes[70] = {};
};

// A negative height keeps its two's complement bits in the cast, so -3 is stored as 0xFFFFFFFD.
// The default offset puts the rows right behind the palette.
Leading headers(int32_t width, int32_t height, uint32_t off_bits = 70) {
  std::vector<uint8_t> bytes(70, 0);
  put_u32(bytes, 10, off_bits);
  put_u32(bytes, 18, static_cast<uint32_t>(width));
  put_u32(bytes, 22, static_cast<uint32_t>(height));
  Leading leading;
  std::copy(bytes.begin(), bytes.end(), leading.bytes);
  return leading;
}

TEST(DecodePlan, RefusesHeadersWhoseSizesHaveNoMeaning) {
  struct Case {
    const char* name;
    int32_t width, height;
    uint32_t off_bits;
    // The file length reported to plan_decode; only the 70 leading bytes really exist.
    uint64_t present;
    DecodeStatus status;
  };
  // More than the rows of any case need, so a refusal here comes from the fields and not from
  // missing bytes.
  const uint64_t plenty = uint64_t{1} << 40;
  // The 65536 square breaks two rules, and the block size must be reported before the missing
  // rows. The last case needs 0xFFFFFFFF + 16 bytes and has one fewer; a 32-bit sum would wrap to
  // 15 and let it through.
  const Case cases[] = {
      {"53 bytes", 4, 1, 70, 53, DecodeStatus::HeadersTruncated},
      {"54 bytes", 4, 1, 70, 54, DecodeStatus::PaletteTruncated},
      {"69 bytes", 4, 1, 70, 69, DecodeStatus::PaletteTruncated},
      {"width 0", 0, 1, 70, plenty, DecodeStatus::WidthNotPositive},
      {"width -2^31", INT32_MIN, 1, 70, plenty, DecodeStatus::WidthNotPositive},
      {"height 0", 4, 0, 70, plenty, DecodeStatus::HeightZero},
      {"height -2^31", 4, INT32_MIN, 70, plenty, DecodeStatus::HeightWithoutMagnitude},
      // 12-byte rows: 0x0AAAAAAB of them pass 0x7FFFFFFF by 5 bytes.
      {"bits block over 31 bits", 17, 0x0AAAAAAB, 70, plenty, DecodeStatus::BlockTooLarge},
      {"bits block at 31 bits", 17, -0x0AAAAAAA, 70, plenty, DecodeStatus::Ok},
      {"widest row", INT32_MAX, 1, 70, plenty, DecodeStatus::Ok},
      {"widest row twice", INT32_MAX, 2, 70, plenty, DecodeStatus::BlockTooLarge},
      {"tallest picture", 1, INT32_MAX, 70, plenty, DecodeStatus::BlockTooLarge},
      {"65536 square in 100 bytes", 65536, 65536, 70, 100, DecodeStatus::BlockTooLarge},
      {"pixels end early", 17, 2, 70, 70 + 8 + 4, DecodeStatus::PixelsTruncated},
      {"last padding may be missing", 17, 2, 70, 70 + 8 + 5, DecodeStatus::Ok},
      {"bfOffBits past the end", 4, 1, 0xFFFFFFFF, 1000, DecodeStatus::PixelsTruncated},
      {"bfOffBits leaves a byte too few", 64, 1, 0xFFFFFFFF, 0xFFFFFFFFull + 15,
       DecodeStatus::PixelsTruncated},
  };
  for (const Case& c : cases) {
    DecodePlan plan;
    Leading leading = headers(c.width, c.height, c.off_bits);
    EXPECT_EQ(plan_decode(leading.bytes, c.present, &plan), c.status) << c.name;
  }
}

TEST(DecodePlan, SizesOfATopDownPictureWithAShortLastRow) {
  DecodePlan plan;
  Leading leading = headers(17, -3, 100);
  // Three rows of 8 bytes, the last without its 3 padding bytes.
  ASSERT_EQ(plan_decode(leading.bytes, 100 + 8 * 2 + 5, &plan), DecodeStatus::Ok);
  EXPECT_EQ(plan.rows, 3u);
  EXPECT_EQ(plan.pixel_offset, 100u);
  EXPECT_EQ(plan.src_stride, 8u);
  EXPECT_EQ(plan.dst_stride, 12u);
  EXPECT_EQ(plan.pixel_bytes_per_row, 5u);
  // Both buffers count whole rows, 3 * 8 and 3 * 12, while the read stops after the last row's 5
  // pixel bytes: 2 * 8 + 5 = 21.
  EXPECT_EQ(plan.scratch_bytes, 24u);
  EXPECT_EQ(plan.bits_bytes, 36u);
  EXPECT_EQ(plan.bytes_to_read, 21u);
}

TEST(DecodePlan, FillingRefusesBuffersShorterThanThePlan) {
  DecodePlan plan;
  Leading leading = headers(17, 2);
  ASSERT_EQ(plan_decode(leading.bytes, 70 + 16, &plan), DecodeStatus::Ok);
  // 0xE4 is the pixels 3, 2, 1, 0 from the high bits down; widened to four bits each they become
  // 0x32, 0x10.
  std::vector<uint8_t> scratch(plan.scratch_bytes, 0xE4);
  std::vector<uint8_t> bits(plan.bits_bytes, 0xAB);
  std::vector<uint8_t> block(104, 0xAB);
  const std::vector<uint8_t> untouched(plan.bits_bytes, 0xAB);
  // Each call is one byte short in one buffer, and must refuse before it writes anything.
  EXPECT_FALSE(widen_rows(plan, {scratch.data(), scratch.size() - 1}, {bits.data(), bits.size()},
                          WideningPath::Scalar));
  EXPECT_FALSE(widen_rows(plan, {scratch.data(), scratch.size()}, {bits.data(), bits.size() - 1},
                          WideningPath::Scalar));
  EXPECT_EQ(bits, untouched);
  EXPECT_FALSE(fill_header_block(leading.bytes, {block.data(), 103}));
  EXPECT_EQ(block, std::vector<uint8_t>(104, 0xAB));
  EXPECT_TRUE(widen_rows(plan, {scratch.data(), scratch.size()}, {bits.data(), bits.size()},
                         WideningPath::Scalar));
  EXPECT_EQ(bits[0], 0x32);
  EXPECT_EQ(bits[1], 0x10);
}

}  // namespace
}  // namespace ce2bp::test
