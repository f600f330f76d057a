// The load entry accepts every notification: the library loads, serves
// calls from a thread started after loading (thread attach and detach), and
// unloads and loads again.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

#include "platform/dynamic_library.h"
#include "tests/support/host_abi.h"

namespace ce2bp::test {
namespace {

const char* plugin_path() {
  const char* path = std::getenv("CE2BP_PLUGIN");
  return path == nullptr ? "ce2bp.spi" : path;
}

DWORD WINAPI ask_for_tag(LPVOID module) {
  GetPluginInfoFunction get_plugin_info = nullptr;
  if (!platform::find_export(static_cast<HMODULE>(module), "GetPluginInfo", &get_plugin_info)) return 1;
  char buffer[8];
  return get_plugin_info(0, buffer, sizeof buffer) == 4 ? 0 : 1;
}

TEST(LoadEntry, LoadsServesThreadsAndUnloads) {
  for (int round = 0; round < 3; ++round) {
    HMODULE module = LoadLibraryA(plugin_path());
    ASSERT_NE(module, nullptr) << "round " << round;
    HANDLE thread = CreateThread(nullptr, 0, ask_for_tag, module, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    DWORD exit_code = 1;
    GetExitCodeThread(thread, &exit_code);
    CloseHandle(thread);
    EXPECT_EQ(exit_code, 0u);
    EXPECT_NE(FreeLibrary(module), 0);
  }
}

}  // namespace
}  // namespace ce2bp::test
