// The exports must remove their own arguments from the stack. Called
// through stdcall pointers, an export that did not would leave the stack
// pointer lower after every call.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/bitmap_writer.h"
#include "tests/support/plugin_api.h"

namespace ce2bp::test {
namespace {

#if defined(__i386__)
__attribute__((noinline)) uint32_t stack_pointer() {
  uint32_t esp;
  asm volatile("movl %%esp, %0" : "=r"(esp));
  return esp;
}

TEST(CallingConvention, EveryExportCleansUpItsArguments) {
  std::vector<uint8_t> bytes = encode_2bp(patterned(5, 3));
  char buffer[32];
  HostInfoRecord record;
  uint32_t before = stack_pointer();
  for (int i = 0; i < 1000; ++i) {
    plugin().get_plugin_info(0, buffer, sizeof buffer);
    plugin().is_supported(nullptr, address_of(bytes.data()));
    plugin().get_picture_info(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<int32_t>(bytes.size()), 1, &record);
    plugin().get_picture(nullptr, 0, 1, nullptr, nullptr, nullptr, 0);
    plugin().get_preview(nullptr, 0, 0, nullptr, nullptr, nullptr, 0);
  }
  EXPECT_EQ(stack_pointer(), before);
}
#endif

}  // namespace
}  // namespace ce2bp::test
