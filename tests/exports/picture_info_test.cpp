/*
 * Tests get_picture_info, which fills a 26-byte record with a bitmap's size and depth from a file
 * or from memory. Each test that passes a record first paints it with 0xCD. It then compares the
 * whole record with expected_record, or on failure checks that the paint is intact. The two
 * info_from helpers make the same plug-in call and differ in what the first two arguments mean:
 * path and offset, or address and byte count.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/support/bitmap_writer.h"
#include "tests/support/expected_codes.h"
#include "tests/support/plugin_api.h"
#include "tests/support/temp_file.h"

namespace ce2bp::test {
namespace {

using Record = std::array<uint8_t, 26>;

// A record filled with a pattern, so that any write shows.
HostInfoRecord untouched_record() {
  HostInfoRecord record;
  std::memset(record.bytes, 0xCD, sizeof record.bytes);
  return record;
}

// This works only on a record painted by untouched_record, and a write of 0xCD itself would go
// unseen.
bool is_untouched(const HostInfoRecord& record) {
  for (uint8_t byte : record.bytes) {
    if (byte != 0xCD) return false;
  }
  return true;
}

// The record as the host reads it: packed little-endian fields.
Record expected_record(int32_t width, int32_t height) {
  // Bytes 0 to 7 and 22 to 25 keep this zero. Since the tests start from 0xCD, the plug-in has to
  // clear them and not just skip them.
  std::vector<uint8_t> bytes(26, 0);
  put_u32(bytes, 8, static_cast<uint32_t>(width));
  put_u32(bytes, 12, static_cast<uint32_t>(height));
  put_u16(bytes, 16, 1);
  put_u16(bytes, 18, 1);
  put_u16(bytes, 20, 2);
  Record record;
  std::memcpy(record.data(), bytes.data(), record.size());
  return record;
}

// An array can be compared with EXPECT_EQ in one step, which the record's plain byte array cannot.
Record as_array(const HostInfoRecord& record) {
  Record out;
  std::memcpy(out.data(), record.bytes, out.size());
  return out;
}

int32_t info_from_file(const char* path, int32_t offset, uint32_t flags, HostInfoRecord* record) {
  return plugin().get_picture_info(path, offset, flags, record);
}

// length is passed apart from the vector so that a test can claim a count other than the real
// size, such as -1.
int32_t info_from_memory(const std::vector<uint8_t>& bytes, int32_t length, uint32_t flags,
                         HostInfoRecord* record) {
  return plugin().get_picture_info(reinterpret_cast<const char*>(bytes.data()), length, flags,
                                   record);
}

TEST(GetPictureInfo, ReportsTheSizeFromAFileAloneInsideJunkAndFromMemory) {
  struct Case {
    int32_t width;
    int32_t height;
    uint16_t bit_count;
  };
  // A negative height and a biBitCount of 8 are reported unchanged, with
  // depth 2: the headers are not tested here.
  for (Case c : {Case{240, 80, 2}, Case{1, 1, 2}, Case{17, -5, 2}, Case{9, 4, 8}}) {
    TestPicture picture = patterned(c.width, c.height);
    picture.bit_count = c.bit_count;
    std::vector<uint8_t> bytes = encode_2bp(picture);
    Record expected = expected_record(c.width, c.height);

    TempFile alone(bytes);
    TempFile inside(behind_junk(bytes, 128));
    HostInfoRecord record = untouched_record();
    ASSERT_EQ(info_from_file(alone.c_str(), 0, 0, &record), kOk);
    EXPECT_EQ(as_array(record), expected) << c.width << "x" << c.height;
    // The record is painted again before each source, or the values left by the previous call
    // could pass for this one's.
    record = untouched_record();
    ASSERT_EQ(info_from_file(inside.c_str(), 128, 0, &record), kOk);
    EXPECT_EQ(as_array(record), expected) << "at offset 128";
    record = untouched_record();
    ASSERT_EQ(info_from_memory(bytes, static_cast<int32_t>(bytes.size()), 1, &record), kOk);
    EXPECT_EQ(as_array(record), expected) << "from memory";
  }
}

TEST(GetPictureInfo, OnlyTheThreeLowestFlagBitsChooseTheSource) {
  std::vector<uint8_t> bytes = encode_2bp(patterned(5, 3));
  TempFile file(bytes);
  Record expected = expected_record(5, 3);
  // These values have their three lowest bits clear and so mean a file; the two further down end
  // in 001 and mean memory.
  for (uint32_t flags : {8u, 0x10u, 0xFFFFFFF8u}) {
    HostInfoRecord record = untouched_record();
    ASSERT_EQ(info_from_file(file.c_str(), 0, flags, &record), kOk) << flags;
    EXPECT_EQ(as_array(record), expected);
  }
  for (uint32_t flags : {9u, 0xFFFFFFF9u}) {
    HostInfoRecord record = untouched_record();
    // 54 bytes are the two headers alone, so neither colours nor pixels are needed for the size.
    ASSERT_EQ(info_from_memory(bytes, 54, flags, &record), kOk) << flags;
    EXPECT_EQ(as_array(record), expected);
  }
}

TEST(GetPictureInfo, UnsupportedKindsReadNothing) {
  for (uint32_t flags = 2; flags <= 7; ++flags) {
    HostInfoRecord record = untouched_record();
    // The source is not consulted: a null one would crash if it were.
    EXPECT_EQ(plugin().get_picture_info(nullptr, 0, flags, &record), kUnsupportedSource) << flags;
    EXPECT_EQ(plugin().get_picture_info(nullptr, 0, flags | 8, &record), kUnsupportedSource);
    EXPECT_TRUE(is_untouched(record));
    // The kind is decided before the record is looked at.
    EXPECT_EQ(plugin().get_picture_info(nullptr, 0, flags, nullptr), kUnsupportedSource) << flags;
  }
}

TEST(GetPictureInfo, ErrorsLeaveTheRecordUntouched) {
  std::vector<uint8_t> bytes = encode_2bp(patterned(5, 3));
  TempFile file(bytes);
  TempFile short_file(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 53));
  // The string has to outlive the table below, which keeps just the pointer from c_str().
  std::string missing = missing_path();
  struct Case {
    const char* name;
    const char* path;
    int32_t offset;
    int32_t answer;
  };
  // The limit is tested from both sides of the file. The 5x3 bitmap has 70 + 3 * 4 = 82 bytes, so
  // an offset of 29 leaves 53, one short of the headers, just as the 53-byte file does at offset
  // 0.
  const Case cases[] = {
      {"missing file", missing.c_str(), 0, kFileError},
      {"null path", nullptr, 0, kFileError},
      {"negative offset", file.c_str(), -1, kFileError},
      {"most negative offset", file.c_str(), INT32_MIN, kFileError},
      {"53-byte file", short_file.c_str(), 0, kBrokenData},
      {"offset leaves 53 bytes", file.c_str(), static_cast<int32_t>(bytes.size()) - 53, kBrokenData},
      {"offset at the end", file.c_str(), static_cast<int32_t>(bytes.size()), kBrokenData},
      {"offset beyond the end", file.c_str(), 1 << 30, kBrokenData},
  };
  for (const Case& c : cases) {
    HostInfoRecord record = untouched_record();
    EXPECT_EQ(info_from_file(c.path, c.offset, 0, &record), c.answer) << c.name;
    EXPECT_TRUE(is_untouched(record)) << c.name;
  }
}

TEST(GetPictureInfo, ShortOrMissingMemoryIsRefusedWithoutReadingPastTheCount) {
  std::vector<uint8_t> bytes = encode_2bp(patterned(5, 3));
  // Taken as unsigned, -1 would be a huge count that passes a minimum test, so it has to be
  // refused as a signed value.
  for (int32_t length : {-1, 0, 14, 53}) {
    // Exactly `length` bytes, so that AddressSanitizer sees any read beyond.
    std::vector<uint8_t> exact(bytes.begin(), bytes.begin() + (length < 0 ? 0 : length));
    HostInfoRecord record = untouched_record();
    EXPECT_EQ(info_from_memory(exact, length, 1, &record), kBrokenData) << length;
    EXPECT_TRUE(is_untouched(record)) << length;
  }
  HostInfoRecord record = untouched_record();
  // A count that would be large enough does not make up for a null address.
  EXPECT_EQ(plugin().get_picture_info(nullptr, 1000, 1, &record), kBrokenData);
  EXPECT_TRUE(is_untouched(record));
  std::vector<uint8_t> exact(bytes.begin(), bytes.begin() + 54);
  EXPECT_EQ(info_from_memory(exact, 54, 1, &record), kOk);
}

TEST(GetPictureInfo, NullRecordIsNeverWritten) {
  std::vector<uint8_t> bytes = encode_2bp(patterned(5, 3));
  TempFile file(bytes);
  // The source is valid in both calls, so the null record alone causes the refusal.
  EXPECT_EQ(info_from_file(file.c_str(), 0, 0, nullptr), kBrokenData);
  EXPECT_EQ(info_from_memory(bytes, static_cast<int32_t>(bytes.size()), 1, nullptr), kBrokenData);
}

TEST(GetPictureInfo, SampleFilesReportTheirSize) {
  for (const char* name : {"pal2.bmp", "pal2color.bmp"}) {
    HostInfoRecord record = untouched_record();
    ASSERT_EQ(info_from_file(fixture_path(name).c_str(), 0, 0, &record), kOk) << name;
    // The height is reported as positive, so both samples store their rows bottom-up.
    EXPECT_EQ(as_array(record), expected_record(127, 64)) << name;
  }
}

}  // namespace
}  // namespace ce2bp::test
