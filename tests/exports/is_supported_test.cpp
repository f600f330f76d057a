#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/bitmap_writer.h"
#include "tests/support/fixed_page.h"
#include "tests/support/plugin_api.h"
#include "tests/support/temp_file.h"

namespace ce2bp::test {
namespace {

std::vector<uint8_t> valid_file() { return encode_2bp(patterned(9, 3)); }

// A file differing from a valid one in a single recognised field.
struct Variant {
  const char* name;
  size_t offset;
  uint16_t value;
  int32_t answer;
};

constexpr Variant kVariants[] = {
    {"valid", 28, 2, 1},
    {"4 bits per pixel", 28, 4, 0},
    {"1 bit per pixel", 28, 1, 0},
    {"8 bits per pixel", 28, 8, 0},
    {"24 bits per pixel", 28, 24, 0},
    {"no planes", 26, 0, 0},
    {"two planes", 26, 2, 0},
    {"MB signature", 0, 0x424D, 0},
};

std::vector<uint8_t> variant_file(const Variant& variant) {
  std::vector<uint8_t> file = valid_file();
  put_u16(file, variant.offset, variant.value);
  return file;
}

TEST(IsSupported, TellsTwoBitBitmapsFromOthersThroughABuffer) {
  for (const Variant& variant : kVariants) {
    std::vector<uint8_t> file = variant_file(variant);
    EXPECT_EQ(plugin().is_supported("x.bmp", address_of(file.data())), variant.answer)
        << variant.name;
  }
}

TEST(IsSupported, TellsTwoBitBitmapsFromOthersThroughAHandle) {
  for (const Variant& variant : kVariants) {
    TempFile file(variant_file(variant));
    HostFile host(file.path());
    ASSERT_TRUE(host.is_open());
    EXPECT_EQ(plugin().is_supported(file.c_str(), host.handle()), variant.answer) << variant.name;
  }
}

TEST(IsSupported, IgnoresTheFileName) {
  std::vector<uint8_t> file = valid_file();
  EXPECT_EQ(plugin().is_supported(nullptr, address_of(file.data())), 1);
  EXPECT_EQ(plugin().is_supported("picture.jpg", address_of(file.data())), 1);
}

TEST(IsSupported, ReadsNoMoreThanThirtyBytesOfABuffer) {
  // The buffer ends at byte 30, on the edge of an inaccessible region when
  // run under AddressSanitizer: a read of byte 30 would be reported.
  std::vector<uint8_t> file = valid_file();
  std::vector<uint8_t> leading(file.begin(), file.begin() + 30);
  EXPECT_EQ(plugin().is_supported(nullptr, address_of(leading.data())), 1);
}

TEST(IsSupported, StopsAtTheFirstValueThatDiffers) {
  // Only the two signature bytes are present: "MB" answers 0 without
  // touching offsets 26 and 28.
  std::vector<uint8_t> two_bytes = {'M', 'B'};
  EXPECT_EQ(plugin().is_supported(nullptr, address_of(two_bytes.data())), 0);
}

TEST(IsSupported, RewindsTheHandleAndLeavesItAfterTheHeaders) {
  TempFile file(valid_file());
  HostFile host(file.path());
  host.seek(40);
  EXPECT_EQ(plugin().is_supported(nullptr, host.handle()), 1);
  EXPECT_EQ(host.position(), 54);
}

TEST(IsSupported, ThirtyByteFileThroughAHandleIsReadToItsEnd) {
  std::vector<uint8_t> file = valid_file();
  file.resize(30);
  TempFile temp(file);
  HostFile host(temp.path());
  EXPECT_EQ(plugin().is_supported(nullptr, host.handle()), 1);
  EXPECT_EQ(host.position(), 30);
}

TEST(IsSupported, FilesTooShortToHoldTheValuesAnswerZero) {
  std::vector<uint8_t> valid = valid_file();
  for (size_t length : {0, 1, 2, 27, 29}) {
    TempFile temp(std::vector<uint8_t>(valid.begin(), valid.begin() + length));
    HostFile host(temp.path());
    EXPECT_EQ(plugin().is_supported(nullptr, host.handle()), 0) << length;
  }
}

TEST(IsSupported, HandlesThatCannotBeReadAnswerZero) {
  // 0xFFFF is below 0x10000, so it is taken as a handle, and no such
  // handle is open; 0 is a handle too, never an address.
  EXPECT_EQ(plugin().is_supported(nullptr, 0xFFFF), 0);
  EXPECT_EQ(plugin().is_supported(nullptr, 0), 0);
  // A handle open for writing only, whose reads fail: asked right after a
  // readable handle of the same file, when the plug-in's stack may still
  // hold that file's headers.
  TempFile file(valid_file());
  HostFile readable(file.path());
  HostFile write_only(file.path(), HostFile::Access::WriteOnly);
  ASSERT_TRUE(write_only.is_open());
  int32_t readable_answer = plugin().is_supported(nullptr, readable.handle());
  int32_t write_only_answer = plugin().is_supported(nullptr, write_only.handle());
  EXPECT_EQ(readable_answer, 1);
  EXPECT_EQ(write_only_answer, 0);
}

TEST(IsSupported, TheLowestAddressIsAnAddress) {
  // 0x10000 is the first value with an upper bit set: a buffer there is
  // read, not taken for handle 65536.
  FixedPage page(0x10000);
  if (page.data() == nullptr) GTEST_SKIP() << "the system keeps address 0x10000";
  std::vector<uint8_t> file = valid_file();
  std::copy(file.begin(), file.begin() + 30, page.data());
  EXPECT_EQ(plugin().is_supported(nullptr, 0x10000), 1);
}

TEST(IsSupported, SampleFilesAreRecognised) {
  for (const char* name : {"pal2.bmp", "pal2color.bmp"}) {
    HostFile host(fixture_path(name));
    ASSERT_TRUE(host.is_open()) << name;
    EXPECT_EQ(plugin().is_supported(name, host.handle()), 1) << name;
    std::vector<uint8_t> bytes = read_file(fixture_path(name));
    EXPECT_EQ(plugin().is_supported(name, address_of(bytes.data())), 1) << name;
  }
}

}  // namespace
}  // namespace ce2bp::test
