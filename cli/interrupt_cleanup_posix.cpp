#include "cli/interrupt_cleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace ce2bp::cli {

namespace {

// A slot for each temporary that may exist at once: one per job.
constexpr int kSlots = 256;
std::atomic<char*> g_names[kSlots];

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void on_interrupt(int signal_number) {
  // Only async-signal-safe calls here: an exchange takes each name so that
  // a job that finishes at the same moment does not free it under us.
  for (std::atomic<char*>& slot : g_names) {
    char* name = slot.exchange(nullptr);
    if (name != nullptr) unlink(name);
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void remove_temporaries_on_interrupt() {
  for (int signal_number : kSignals) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal_number, &action, nullptr);
  }
}

int remember_temporary(const std::string& name) {
  char* copy = strdup(name.c_str());
  for (int slot = 0; slot < kSlots; ++slot) {
    char* expected = nullptr;
    if (g_names[slot].compare_exchange_strong(expected, copy)) return slot;
  }
  free(copy);
  return -1;
}

void forget_temporary(int slot) {
  if (slot < 0) return;
  free(g_names[slot].exchange(nullptr));
}

}  // namespace ce2bp::cli
