#include "cli/system/held_lines.h"
#include "cli/system/interrupt_cleanup.h"
#include "cli/system/standard_streams.h"

#include <windows.h>

#include <atomic>
#include <random>

#include "cli/system/windows_text.h"

namespace ce2bp::cli {

namespace {

constexpr int kNameAttempts = 100;

// Each registered temporary: its name, and the handle of an output still
// being written, which is marked for deletion, so that the process's end,
// closing it, removes the file. The handler takes the handles, so that no
// job can clear the mark any more, but does not close them: other threads go
// on writing through them until the process ends, and a handle closed under
// them could be given to a file opened meanwhile.
struct Slot {
  std::atomic<wchar_t*> name{nullptr};
  std::atomic<void*> handle{nullptr};
};
Slot* g_slots = nullptr;
std::atomic<size_t> g_slot_count{0};

std::atomic<bool> g_interrupted{false};
// Held shared while a temporary is made or put in place, and exclusively by
// the handler from the moment it runs: it waits for those sections, and no
// section starts after it.
SRWLOCK g_sections = SRWLOCK_INIT;
// Working threads that have not come to a point where they may stop, and
// how many times this thread is counted there (a job thread's work may run
// on the main thread).
std::atomic<int> g_at_work{0};
thread_local int t_at_work = 0;

std::atomic<bool> g_progress_shown{false};
std::atomic<bool> g_colours_set{false};

void write_text(DWORD stream, const char* text, DWORD length) {
  DWORD wrote = 0;
  WriteFile(GetStdHandle(stream), text, length, &wrote, nullptr);
}

// A held line, ended as the C runtime's text mode ends lines.
void write_line(int stream, const char* text, size_t count) {
  DWORD handle = stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
  write_text(handle, text, static_cast<DWORD>(count));
  write_text(handle, "\r\n", 2);
}

// How long the handler waits for sections in flight: they are a file call
// or two each, but a thread that the system is ending may never finish
// one, and the process must end all the same.
constexpr DWORD kLongestWaitMilliseconds = 2000;

BOOL WINAPI on_console_interrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // A second Ctrl-C runs the handler again on a thread of its own, while
  // the first run still holds or waits for the sections: it has nothing to
  // add, and the first ends the process.
  if (g_interrupted.exchange(true)) {
    for (;;) Sleep(INFINITE);
  }
  // By the clock, not by rounds: Sleep(1) sleeps a whole timer tick, 15.6
  // ms unless some program has asked for finer ticks.
  const ULONGLONG deadline = GetTickCount64() + kLongestWaitMilliseconds;
  // Each job runs on to its end (making or placing no file now), which
  // ends its sections too, and the main thread to its next point where it
  // may stop; under Wine, a thread ended in the middle of a file call can
  // leave the process hanging in TerminateProcess.
  while (g_at_work > 0 && GetTickCount64() < deadline) Sleep(1);
  while (!TryAcquireSRWLockExclusive(&g_sections) && GetTickCount64() < deadline) Sleep(1);
  size_t slots = g_slot_count.load();
  for (size_t i = 0; i < slots; ++i) {
    g_slots[i].handle.exchange(nullptr);
    wchar_t* name = g_slots[i].name.exchange(nullptr);
    if (name != nullptr) DeleteFileW(name);
  }
  // CAN ends an escape sequence that a write cut short.
  if (g_colours_set) write_text(STD_OUTPUT_HANDLE, "\030\033[0m\r\n", 7);
  if (g_progress_shown) write_text(STD_ERROR_HANDLE, "\r\033[K", 4);
  // Lines of outputs in place: those gathered, then those that waited for
  // a job before them.
  write_gathered_lines(write_line);
  write_held_lines(write_line);
  // As Windows ends console programs on Ctrl-C, rather than with the 0 of
  // success. TerminateProcess, not ExitProcess: a job may hold the loader's
  // lock (the imaging component loads its codecs), which the DLLs' detach
  // that ExitProcess runs would wait for.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

class Section {
 public:
  Section() {
    AcquireSRWLockShared(&g_sections);
    started_ = !g_interrupted;
  }
  ~Section() { ReleaseSRWLockShared(&g_sections); }
  bool started() const { return started_; }

 private:
  bool started_;
};

int claim_slot(const std::string& name) {
  std::wstring wide = utf8_to_wide(name);
  auto* copy = new wchar_t[wide.size() + 1];
  std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, copy);
  size_t slots = g_slot_count.load();
  for (size_t slot = 0; slot < slots; ++slot) {
    wchar_t* expected = nullptr;
    if (g_slots[slot].name.compare_exchange_strong(expected, copy)) return static_cast<int>(slot);
  }
  delete[] copy;
  return -1;
}

}  // namespace

void install_interrupt_handlers() { SetConsoleCtrlHandler(on_console_interrupt, TRUE); }

void reserve_temporaries(size_t most_temporaries) {
  if (g_slots != nullptr) return;
  g_slots = new Slot[most_temporaries];
  g_slot_count = most_temporaries;
}

int make_temporary(const std::string& prefix, const std::string& suffix, const TemporaryMaker& make,
                   Temporary* made) {
  std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    Section section;
    if (!section.started()) return kInterrupted;
    made->name = prefix + std::to_string(random() % 100000000) + suffix;
    made->slot = claim_slot(made->name);
    if (made->slot < 0) return ERROR_NOT_ENOUGH_MEMORY;
    made->handle = nullptr;
    int error = make(made->name, &made->handle);
    if (error == 0) {
      g_slots[made->slot].handle = made->handle;
      return 0;
    }
    forget_temporary(made);
    if (error != kNameTaken) return error;
  }
  return ERROR_FILE_EXISTS;
}

bool forget_temporary(Temporary* temporary) {
  bool still_open = true;
  if (temporary->slot >= 0) {
    Slot& slot = g_slots[temporary->slot];
    // The handler may have taken the handle already, leaving it to the
    // process's end to close.
    still_open = temporary->handle == nullptr || slot.handle.exchange(nullptr) != nullptr;
    delete[] slot.name.exchange(nullptr);
  }
  temporary->slot = -1;
  return still_open;
}

Placing::Placing(Temporary* temporary) {
  AcquireSRWLockShared(&g_sections);
  allowed_ = !g_interrupted;
  // From here the output is kept: the handler, which waits for this
  // section, must not close its handle and so delete it.
  if (allowed_ && temporary->slot >= 0) allowed_ = g_slots[temporary->slot].handle.exchange(nullptr) != nullptr;
}

Placing::~Placing() { ReleaseSRWLockShared(&g_sections); }

SignalsDeferred::SignalsDeferred() = default;

SignalsDeferred::~SignalsDeferred() = default;

Reporting::Reporting() {
  AcquireSRWLockShared(&g_sections);
  allowed_ = !g_interrupted;
}

Reporting::~Reporting() { ReleaseSRWLockShared(&g_sections); }

bool interrupt_begun() { return g_interrupted; }

WorkingThread::WorkingThread() {
  ++t_at_work;
  ++g_at_work;
}

WorkingThread::~WorkingThread() {
  // A job thread past its last job would return into the run, which would
  // end the process with a status of its own before the handler does.
  stop_if_interrupted();
  --t_at_work;
  --g_at_work;
}

Waiting::Waiting() : held_(t_at_work) {
  g_at_work -= held_;
  t_at_work = 0;
}

Waiting::~Waiting() {
  t_at_work = held_;
  g_at_work += held_;
  stop_if_interrupted();
}

void stop_if_interrupted() {
  if (!g_interrupted) return;
  g_at_work -= t_at_work;
  for (;;) Sleep(INFINITE);
}

void note_progress_line_shown(bool shown) { g_progress_shown = shown; }

void note_colours_set(bool set) { g_colours_set = set; }

}  // namespace ce2bp::cli
