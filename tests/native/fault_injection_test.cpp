// Makes each allocation and lock of GetPicture fail in turn and shows that
// every path releases what it made and leaves the slots alone.
#include <gtest/gtest.h>

#include "platform/local_memory.h"
#include "tests/support/bitmap_writer.h"
#include "tests/support/decode_check.h"
#include "tests/support/temp_file.h"

namespace ce2bp::test {
namespace {

using namespace ce2bp::platform;

TEST(FaultInjection, EveryFailedAllocationOrLockAnswersOutOfMemoryAndLeaksNothing) {
  TestPicture picture = patterned(33, 9);
  TempFile file(encode_2bp(picture));

  int before = memory_calls();
  ASSERT_EQ(decode(file.c_str(), 0).result, kOk);
  // decode() itself locks each block once to read it back.
  int plugin_calls = memory_calls() - before - 2;
  ASSERT_EQ(plugin_calls, 5) << "header alloc and lock, scratch, bits alloc and lock";

  for (int failing = 1; failing <= plugin_calls; ++failing) {
    fail_memory_call(failing);
    Decoded out = decode(file.c_str(), 0);
    fail_memory_call(0);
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
  EXPECT_EQ(LocalFlags(header) & LMEM_LOCKCOUNT, 0u);
  EXPECT_EQ(LocalFlags(bits) & LMEM_LOCKCOUNT, 0u);
  LocalFree(header);
  LocalFree(bits);
  EXPECT_EQ(live_local_blocks(), 0);
}

}  // namespace
}  // namespace ce2bp::test
