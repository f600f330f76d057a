#include "cli/interrupt_cleanup.h"

#include <windows.h>

#include <atomic>

#include "cli/windows_text.h"

namespace ce2bp::cli {

namespace {

// Named files such as the copy of standard input are removed when Ctrl-C or
// Ctrl-Break ends the command, and the handles of outputs still being
// written, which are marked for deletion, are closed first, so that the
// deletion does not wait on how the process's end closes them.
constexpr int kSlots = 256;
std::atomic<wchar_t*> g_names[kSlots];
std::atomic<void*> g_open_outputs[kSlots];
// Held while an output is put in place, and by the handler from the moment
// it runs: other threads go on running while the process ends, so without
// it an output could be caught half way between kept and named.
SRWLOCK g_placing = SRWLOCK_INIT;

BOOL WINAPI on_console_interrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  AcquireSRWLockExclusive(&g_placing);
  for (std::atomic<void*>& slot : g_open_outputs) {
    void* handle = slot.exchange(nullptr);
    if (handle != nullptr) CloseHandle(handle);
  }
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

int remember_open_output(void* handle) {
  for (int slot = 0; slot < kSlots; ++slot) {
    void* expected = nullptr;
    if (g_open_outputs[slot].compare_exchange_strong(expected, handle)) return slot;
  }
  return -1;
}

bool begin_keeping_output(int slot) {
  AcquireSRWLockExclusive(&g_placing);
  if (slot < 0 || g_open_outputs[slot].exchange(nullptr) != nullptr) return true;
  ReleaseSRWLockExclusive(&g_placing);
  return false;
}

void end_keeping_output() { ReleaseSRWLockExclusive(&g_placing); }

bool forget_open_output(int slot) {
  return slot < 0 || g_open_outputs[slot].exchange(nullptr) != nullptr;
}

void forget_temporary(int slot) {
  if (slot < 0) return;
  delete[] g_names[slot].exchange(nullptr);
}

}  // namespace ce2bp::cli
