#include "cli/interrupt_cleanup.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

namespace ce2bp::cli {

namespace {

// A slot for each temporary that may exist at once: one per job.
constexpr int kSlots = 256;
constexpr int kNameAttempts = 100;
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

int make_remembered_temporary(const std::string& prefix,
                              const std::function<int(const std::string&)>& make,
                              std::string* name, int* slot) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    *name = prefix + suffix;
    *slot = remember_temporary(*name);
    int error = make(*name);
    if (error == 0) return 0;
    forget_temporary(*slot);
    *slot = -1;
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

}  // namespace ce2bp::cli
