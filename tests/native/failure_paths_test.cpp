// Every way GetPicture and GetPictureInfo can fail releases what they made:
// each allocation and lock failing in turn, a file that shrinks while it is
// read, starts that cannot be reached. The instrumented stand-in for the
// Windows services counts what is alive, and is itself checked here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include "platform/instrumented/test_hooks.h"
#include "platform/local_memory.h"
#include "plugin/entry_points.h"
#include "tests/support/bitmap_writer.h"
#include "tests/support/block_access.h"
#include "tests/support/decode_check.h"
#include "tests/support/temp_file.h"

namespace ce2bp::test {
namespace {

using platform::live_heap_blocks;
using platform::live_local_blocks;

TEST(StandIn, CountsLocksAsWindowsDoes) {
  platform::LocalMemory block = platform::local_alloc_moveable(8);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(platform::local_size(block), 8u);
  EXPECT_EQ(platform::local_lock_count(block), 0u);
  EXPECT_NE(platform::local_lock(block), nullptr);
  EXPECT_EQ(platform::local_lock_count(block), 1u);
  platform::local_lock(block);
  EXPECT_EQ(platform::local_lock_count(block), 2u);
  platform::local_unlock(block);
  platform::local_unlock(block);
  EXPECT_EQ(platform::local_lock_count(block), 0u);
  platform::local_unlock(block);  // one unlock too many does not wrap
  EXPECT_EQ(platform::local_lock_count(block), 0u);
  EXPECT_EQ(live_local_blocks(), 1);
  platform::local_free(block);
  EXPECT_EQ(live_local_blocks(), 0);
}

TEST(FaultInjection, EveryFailedAllocationOrLockAnswersOutOfMemoryAndLeaksNothing) {
  TestPicture picture = patterned(33, 9);
  TempFile file(encode_2bp(picture));

  int before = platform::memory_calls();
  ASSERT_EQ(decode(file.c_str(), 0).result, kOk);
  // decode() itself locks each block twice: to count a held lock, and to
  // read the block back.
  int plugin_calls = platform::memory_calls() - before - 4;
  ASSERT_EQ(plugin_calls, 5) << "header alloc and lock, scratch, bits alloc and lock";

  for (int failing = 1; failing <= plugin_calls; ++failing) {
    platform::fail_memory_call(failing);
    Decoded out = decode(file.c_str(), 0);
    platform::fail_memory_call(0);
    EXPECT_EQ(out.result, kOutOfMemory) << "call " << failing;
    EXPECT_TRUE(out.slots_untouched) << "call " << failing;
    EXPECT_EQ(live_local_blocks(), 0) << "call " << failing;
    EXPECT_EQ(live_heap_blocks(), 0) << "call " << failing;
  }
  Decoded again = decode(file.c_str(), 0);
  EXPECT_EQ(again.result, kOk);
  EXPECT_EQ(again.bits, expected_bits(picture));
}

TEST(FaultInjection, SuccessLeavesExactlyTheTwoHandedOverBlocks) {
  TempFile file(encode_2bp(patterned(8, 2)));
  LocalMemoryHandle header = nullptr;
  LocalMemoryHandle bits = nullptr;
  ASSERT_EQ(GetPicture(file.c_str(), 0, 0, &header, &bits, nullptr, 0), kOk);
  EXPECT_EQ(live_local_blocks(), 2);
  EXPECT_EQ(live_heap_blocks(), 0) << "the scratch block outlived the call";
  EXPECT_EQ(block_lock_count(header), 0u);
  EXPECT_EQ(block_lock_count(bits), 0u);
  free_block(header);
  free_block(bits);
  EXPECT_EQ(live_local_blocks(), 0);
}

TEST(FaultInjection, AFileThatShrinksWhileItIsReadIsRefused) {
  // 40 rows of 12 stored bytes. The size is measured first; the pixel rows
  // then come back 100 bytes short, as from a file cut meanwhile.
  TestPicture picture = patterned(48, 40);
  std::vector<uint8_t> bytes = encode_2bp(picture);
  TempFile file(bytes);
  platform::cut_reads_after(static_cast<long>(bytes.size()) - 100);
  Decoded out = decode(file.c_str(), 0);
  platform::cut_reads_after(-1);
  EXPECT_EQ(out.result, kBrokenData) << "stale heap bytes would have reached the host";
  EXPECT_TRUE(out.slots_untouched);
  EXPECT_EQ(live_local_blocks(), 0);
  EXPECT_EQ(live_heap_blocks(), 0);
  EXPECT_EQ(decode(file.c_str(), 0).bits, expected_bits(picture));
}

int lowest_free_descriptor() {
  int probe = open("/dev/null", O_RDONLY);
  close(probe);
  return probe;
}

TEST(Descriptors, NoStartOffsetLeavesAFileOpen) {
  std::vector<uint8_t> bytes = encode_2bp(patterned(9, 3));
  TempFile file(bytes);
  std::string missing = missing_path();
  struct Case {
    const char* name;
    const char* path;
    int32_t start;
  };
  const Case cases[] = {
      {"offset 0", file.c_str(), 0},
      {"offset -1", file.c_str(), -1},
      {"offset -2^31", file.c_str(), INT32_MIN},
      {"past the end", file.c_str(), static_cast<int32_t>(bytes.size()) + 10},
      {"missing file", missing.c_str(), 0},
  };
  for (const Case& c : cases) {
    int free_before = lowest_free_descriptor();
    PictureInfoRecord record;
    GetPictureInfo(c.path, c.start, 0, &record);
    EXPECT_EQ(lowest_free_descriptor(), free_before) << "GetPictureInfo, " << c.name;
    Decoded out = decode(c.path, c.start);
    EXPECT_EQ(lowest_free_descriptor(), free_before) << "GetPicture, " << c.name;
    EXPECT_EQ(out.result == kOk, c.path == file.c_str() && c.start == 0) << c.name;
  }
}

}  // namespace
}  // namespace ce2bp::test
