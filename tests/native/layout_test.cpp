/*
 * Checks the row lengths in bytes, for stored 2-bit rows and widened 4-bit rows, against worked
 * values, the test helpers and the largest width.
 */
#include <gtest/gtest.h>

#include "reader/bitmap_layout.h"
#include "tests/support/bitmap_writer.h"

namespace ce2bp::test {
namespace {

TEST(Strides, RoundWidthsUpToWholeWords) {
  struct Case {
    int64_t width, src, dst;
  };
  // 17 pixels take 34 bits stored and 68 widened, so two and three 4-byte words.
  for (Case c : {Case{1, 4, 4}, Case{4, 4, 4}, Case{5, 4, 4}, Case{16, 4, 8}, Case{17, 8, 12},
                 Case{240, 60, 120}, Case{480, 120, 240}}) {
    EXPECT_EQ(layout::src_stride(c.width), c.src) << c.width;
    EXPECT_EQ(layout::dst_stride(c.width), c.dst) << c.width;
  }
}

TEST(Strides, AgreeWithTheBitmapRuleOfWholeWords) {
  for (int32_t width = 1; width < 300; ++width) {
    EXPECT_EQ(layout::src_stride(width), stored_stride(width)) << width;
    EXPECT_EQ(layout::dst_stride(width), dib_stride(width)) << width;
  }
}

// Rounding INT32_MAX up passes 31 bits, so the sum needs a wider type.
TEST(Strides, TheWidestWidthDoesNotWrap) {
  EXPECT_EQ(layout::src_stride(INT32_MAX), 536870912);
  EXPECT_EQ(layout::dst_stride(INT32_MAX), 1073741824);
}

}  // namespace
}  // namespace ce2bp::test
