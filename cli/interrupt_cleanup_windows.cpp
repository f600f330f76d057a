#include "cli/interrupt_cleanup.h"

#include <windows.h>

#include <atomic>

#include "cli/windows_text.h"

namespace ce2bp::cli {

namespace {

// Outputs need no entry here: they are marked for deletion until complete
// and go with the process. Named files such as the copy of standard input
// are removed when Ctrl-C or Ctrl-Break ends the command.
constexpr int kSlots = 256;
std::atomic<wchar_t*> g_names[kSlots];

BOOL WINAPI on_console_interrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  for (std::atomic<wchar_t*>& slot : g_names) {
    wchar_t* name = slot.exchange(nullptr);
    if (name != nullptr) DeleteFileW(name);
  }
  // As Windows ends console programs on Ctrl-C, rather than with the 0 of
  // success.
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

void remove_temporaries_on_interrupt() { SetConsoleCtrlHandler(on_console_interrupt, TRUE); }

int remember_temporary(const std::string& name) {
  std::wstring wide = utf8_to_wide(name);
  auto* copy = new wchar_t[wide.size() + 1];
  std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, copy);
  for (int slot = 0; slot < kSlots; ++slot) {
    wchar_t* expected = nullptr;
    if (g_names[slot].compare_exchange_strong(expected, copy)) return slot;
  }
  delete[] copy;
  return -1;
}

void forget_temporary(int slot) {
  if (slot < 0) return;
  delete[] g_names[slot].exchange(nullptr);
}

}  // namespace ce2bp::cli
