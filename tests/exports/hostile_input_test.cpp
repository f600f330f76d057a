// Files no one checked: every prefix of a valid file, every header field at
// its extremes, offsets and sizes that point nowhere. Each call must answer a
// defined code and leave the caller's slots or record untouched, or decode
// exactly what the format's rules give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/bitmap_writer.h"
#include "tests/support/decode_check.h"
#include "tests/support/plugin_api.h"
#include "tests/support/reference_decoder.h"
#include "tests/support/temp_file.h"

namespace ce2bp::test {
namespace {

// Decodes `bytes` as a file at offset 0 and compares with the reference.
void expect_decode_as_reference(const std::vector<uint8_t>& bytes, const std::string& name) {
  TempFile file(bytes);
  // The reference works from the same bytes, so callers need not know whether a changed file is
  // still decodable; both outcomes are checked.
  ExpectedDecode expected = reference_decode(bytes, 0);
  Decoded out = decode(file.c_str(), 0);
  ASSERT_EQ(out.result, expected.result) << name;
  if (out.result == kOk) {
    EXPECT_EQ(out.header, expected.header) << name;
    EXPECT_EQ(out.bits, expected.bits) << name;
  } else {
    EXPECT_TRUE(out.slots_untouched) << name;
  }

  HostInfoRecord record;
  std::memset(record.bytes, 0xCD, sizeof record.bytes);
  int32_t info = plugin().get_picture_info(file.c_str(), 0, 0, &record);
  // The info call needs just the 14 + 40 bytes of the two headers and does not judge their values.
  // A 60-byte prefix therefore answers kOk here although the decode above refuses it for its
  // incomplete colour table.
  EXPECT_EQ(info, bytes.size() >= 54 ? kOk : kBrokenData) << name;
  if (info != kOk) {
    EXPECT_EQ(record.bytes[0], 0xCD) << name;
  }

  // Recognition by its three values, when the file holds all of them.
  auto u16 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8; };
  // The size test must come first, as u16 indexes the vector without a check and reads up to byte
  // 29. The result converts to 1 or 0, the two answers is_supported gives.
  int32_t recognised =
      bytes.size() >= 30 && bytes[0] == 'B' && bytes[1] == 'M' && u16(26) == 1 && u16(28) == 2;
  HostFile host(file.path());
  EXPECT_EQ(plugin().is_supported(nullptr, host.handle()), recognised) << name;
}

TEST(HostileInput, EveryPrefixOfAValidFile) {
  TestPicture picture = patterned(21, 3);
  std::vector<uint8_t> bytes = encode_2bp(picture);
  // Both ends are included, the empty file and the whole one. A row of 21 pixels takes 6 bytes of
  // a stride of 8, so the last pixel byte ends at 70 + 16 + 6 = 92, and the lengths 92 and 93 lack
  // padding alone.
  for (size_t length = 0; length <= bytes.size(); ++length) {
    std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + length);
    expect_decode_as_reference(prefix, "prefix of " + std::to_string(length));
    // From memory, exactly `length` bytes are there to be read.
    HostInfoRecord record;
    std::memset(record.bytes, 0xCD, sizeof record.bytes);
    int32_t info = plugin().get_picture_info(reinterpret_cast<const char*>(prefix.data()),
                                             static_cast<int32_t>(length), 1, &record);
    EXPECT_EQ(info, length >= 54 ? kOk : kBrokenData) << length;
    if (info != kOk) {
      // This looks at the record's last byte, where the shared check looks at its first.
      EXPECT_EQ(record.bytes[25], 0xCD) << length;
    }
  }
}

TEST(HostileInput, EveryHeaderFieldAtItsExtremes) {
  struct Field {
    const char* name;
    size_t offset;
    int bytes;
  };
  const Field fields[] = {
      {"bfType", 0, 2},         {"bfSize", 2, 4},           {"bfReserved1", 6, 2},
      {"bfReserved2", 8, 2},    {"bfOffBits", 10, 4},       {"biSize", 14, 4},
      {"biWidth", 18, 4},       {"biHeight", 22, 4},        {"biPlanes", 26, 2},
      {"biBitCount", 28, 2},    {"biCompression", 30, 4},   {"biSizeImage", 34, 4},
      {"biXPelsPerMeter", 38, 4}, {"biYPelsPerMeter", 42, 4}, {"biClrUsed", 46, 4},
      {"biClrImportant", 50, 4},
  };
  // 0, all ones, the largest signed value and the smallest, at each width.
  const uint32_t values32[] = {0, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000};
  const uint32_t values16[] = {0, 0xFFFF, 0x7FFF, 0x8000};
  std::vector<uint8_t> valid = encode_2bp(patterned(13, 4));
  for (const Field& field : fields) {
    // The conditional can choose between the two arrays because they have the same type, length
    // included. A value added to one needs a partner in the other, or this no longer compiles.
    for (uint32_t value : field.bytes == 2 ? values16 : values32) {
      std::vector<uint8_t> bytes = valid;
      if (field.bytes == 2) {
        put_u16(bytes, field.offset, static_cast<uint16_t>(value));
      } else {
        put_u32(bytes, field.offset, value);
      }
      expect_decode_as_reference(bytes, std::string(field.name) + " = " + std::to_string(value));
    }
  }
}

TEST(HostileInput, OffsetsAndSizesThatPointNowhere) {
  std::vector<uint8_t> valid = encode_2bp(patterned(13, 4));
  // The bytes come in by value and go out changed, so calls can be nested to alter two fields of
  // one file.
  auto with = [&](size_t offset, uint32_t value, std::vector<uint8_t> bytes) {
    put_u32(bytes, offset, value);
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Rows of 65536 pixels take 32768 bytes at 4 bits, and 65536 such rows make 2^31 bytes, claimed
  // by a file of 100.
  std::vector<uint8_t> tiny(100, 0);
  tiny[0] = 'B';
  tiny[1] = 'M';
  put_u32(tiny, 10, 70);
  put_u32(tiny, 18, 65536);
  put_u32(tiny, 22, 65536);
  // The valid file has 86 bytes, 16 of them pixels. An offset of 2, 14 or 54 still leaves 16 bytes
  // to read, so what happens there is left to the reference. Width 0x20000 gives rows of 2^16
  // bytes, which times 2^18 rows is 2^34, or 0 in 32 bits.
  const Case cases[] = {
      {"bfOffBits one past the end", with(10, static_cast<uint32_t>(valid.size()) + 1, valid)},
      {"bfOffBits at the end", with(10, static_cast<uint32_t>(valid.size()), valid)},
      {"bfOffBits into the file header", with(10, 2, valid)},
      {"bfOffBits into the info header", with(10, 14, valid)},
      {"bfOffBits into the palette", with(10, 54, valid)},
      {"strides overflow 32 bits", with(22, 0x40000000, with(18, 0x40000000, valid))},
      {"DIB stride times height wraps to small", with(22, 0x40000, with(18, 0x20000, valid))},
      {"65536 x 65536 in 100 bytes", tiny},
  };
  for (const Case& c : cases) expect_decode_as_reference(c.bytes, c.name);
}

TEST(HostileInput, MemorySourcesTooShortForTheHeaders) {
  std::vector<uint8_t> valid = encode_2bp(patterned(13, 4));
  for (int32_t length = 0; length <= 53; ++length) {
    std::vector<uint8_t> exact(valid.begin(), valid.begin() + length);
    HostInfoRecord record;
    std::memset(record.bytes, 0xCD, sizeof record.bytes);
    EXPECT_EQ(plugin().get_picture_info(reinterpret_cast<const char*>(exact.data()), length, 1,
                                        &record),
              kBrokenData)
        << length;
    EXPECT_EQ(std::vector<uint8_t>(record.bytes, record.bytes + 26), std::vector<uint8_t>(26, 0xCD));
    Decoded out = decode(reinterpret_cast<const char*>(exact.data()), length, 1);
    // Decoding from memory is not implemented at any of these lengths, so the answer is not
    // kBrokenData as it is for the info call.
    EXPECT_EQ(out.result, kNotImplemented);
    EXPECT_TRUE(out.slots_untouched);
  }
}

}  // namespace
}  // namespace ce2bp::test
