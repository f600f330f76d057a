// The plug-in opens pictures sharing reading and writing: a host that holds
// the file open for writing, letting others read, does not stand in its way;
// one that lets nobody in does.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "tests/support/bitmap_writer.h"
#include "tests/support/decode_check.h"
#include "tests/support/plugin_api.h"
#include "tests/support/temp_file.h"

namespace ce2bp::test {
namespace {

class HeldOpen {
 public:
  HeldOpen(const char* path, DWORD access, DWORD share)
      : handle_(CreateFileA(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldOpen() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(FileSharing, AFileHeldForWritingThatLetsOthersReadIsStillRead) {
  TestPicture picture = patterned(7, 3);
  TempFile file(encode_2bp(picture));
  HeldOpen writer(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
  ASSERT_TRUE(writer.is_open());
  HostInfoRecord record;
  EXPECT_EQ(plugin().get_picture_info(file.c_str(), 0, 0, &record), kOk);
  Decoded out = decode(file.c_str(), 0);
  EXPECT_EQ(out.result, kOk);
  EXPECT_EQ(out.bits, expected_bits(picture));
}

TEST(FileSharing, AFileHeldWithoutSharingCannotBeOpened) {
  TempFile file(encode_2bp(patterned(7, 3)));
  HeldOpen exclusive(file.c_str(), GENERIC_READ, 0);
  ASSERT_TRUE(exclusive.is_open());
  HostInfoRecord record;
  std::memset(record.bytes, 0xCD, sizeof record.bytes);
  EXPECT_EQ(plugin().get_picture_info(file.c_str(), 0, 0, &record), kFileError);
  EXPECT_EQ(record.bytes[0], 0xCD);
  Decoded out = decode(file.c_str(), 0);
  EXPECT_EQ(out.result, kFileError);
  EXPECT_TRUE(out.slots_untouched);
}

TEST(FileSharing, ThePluginLeavesNoHandleThatBlocksDeletion) {
  TempFile file(encode_2bp(patterned(7, 3)));
  HostInfoRecord record;
  ASSERT_EQ(plugin().get_picture_info(file.c_str(), 0, 0, &record), kOk);
  ASSERT_EQ(decode(file.c_str(), 0).result, kOk);
  // Every descriptor the calls opened is closed again, so an exclusive
  // open succeeds.
  HeldOpen exclusive(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0);
  EXPECT_TRUE(exclusive.is_open());
}

}  // namespace
}  // namespace ce2bp::test
