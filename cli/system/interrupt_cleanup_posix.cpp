#include "cli/system/held_lines.h"
#include "cli/system/interrupt_cleanup.h"
#include "cli/system/standard_streams.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

namespace ce2bp::cli {

namespace {

constexpr int kNameAttempts = 100;
// Every signal whose default ends the process and that a user, a shell or
// a limit sends: ulimit -t's SIGXCPU and a timer's SIGALRM leave
// temporaries as surely as Ctrl-C would.
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};

sigset_t handled_signals() {
  sigset_t handled;
  sigemptyset(&handled);
  for (int signal_number : kSignals) sigaddset(&handled, signal_number);
  return handled;
}

// The names registered, in slots that threads claim and free with atomic
// exchanges, so that the handler can take each name without a lock.
std::atomic<char*>* g_names = nullptr;
std::atomic<size_t> g_slots{0};

// The signal that ends the run: the first, whichever thread takes it.
std::atomic<int> g_ending_signal{0};
std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_swept{false};
// Sections that make a temporary or put one in place, in flight on any
// thread, and how many of them are this thread's: a handler that runs on a
// thread inside such a section cannot wait for it to finish.
std::atomic<int> g_sections{0};
thread_local int t_sections = 0;

std::atomic<bool> g_progress_shown{false};
std::atomic<bool> g_colours_set{false};

void write_all(int descriptor, const char* text, size_t count) {
  while (count > 0) {
    ssize_t wrote = write(descriptor, text, count);
    if (wrote <= 0) return;
    text += wrote;
    count -= static_cast<size_t>(wrote);
  }
}

void write_all(int descriptor, const char* text) { write_all(descriptor, text, std::strlen(text)); }

void write_line(int stream, const char* text, size_t count) {
  write_all(stream, text, count);
  write_all(stream, "\n");
}

void on_interrupt(int signal_number) {
  // Only async-signal-safe work here. From now on no section starts; those
  // already running finish, so that no file is made after the sweep.
  // The signal raised below stays blocked until this handler returns, so
  // the interrupted code runs on for a moment: it gets its errno back.
  const int saved_errno = errno;
  int first = 0;
  if (!g_ending_signal.compare_exchange_strong(first, signal_number)) {
    // A second signal on another thread (a double Ctrl-C, TERM then HUP)
    // while the first one's handler is at work: that handler waits for the
    // sections in flight, this thread's among them, which cannot finish
    // now. They are given up, and this thread waits for the sweep and ends
    // the run as the first signal does.
    g_sections -= t_sections;
    while (!g_swept) sched_yield();
    std::signal(first, SIG_DFL);
    std::raise(first);
    errno = saved_errno;
    return;
  }
  g_interrupted = true;
  while (g_sections.load() > t_sections) sched_yield();
  size_t slots = g_slots.load();
  for (size_t slot = 0; slot < slots; ++slot) {
    char* name = g_names[slot].exchange(nullptr);
    if (name != nullptr) unlink(name);
  }
  // CAN ends an escape sequence that a write cut short.
  if (g_colours_set) write_all(STDOUT_FILENO, "\030\033[0m\n");
  if (g_progress_shown) write_all(STDERR_FILENO, "\r\033[K");
  // Lines of outputs in place: those gathered, then those that waited for
  // a job before them.
  write_gathered_lines(write_line);
  write_held_lines(write_line);
  g_swept = true;
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
  errno = saved_errno;
}

// A section the handler waits for; it refuses to start once an interrupt
// has begun.
class Section {
 public:
  Section() {
    ++t_sections;
    ++g_sections;
    started_ = !g_interrupted;
  }
  ~Section() {
    --g_sections;
    --t_sections;
  }
  bool started() const { return started_; }

 private:
  bool started_;
};

int claim_slot(const std::string& name) {
  char* copy = strdup(name.c_str());
  if (copy == nullptr) return -1;
  size_t slots = g_slots.load();
  for (size_t slot = 0; slot < slots; ++slot) {
    char* expected = nullptr;
    if (g_names[slot].compare_exchange_strong(expected, copy)) return static_cast<int>(slot);
  }
  free(copy);
  return -1;
}

}  // namespace

void install_interrupt_handlers() {
  for (int signal_number : kSignals) {
    struct sigaction action;
    // A signal ignored when the command starts (nohup, a script's
    // background job) stays ignored.
    if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_interrupt;
    action.sa_mask = handled_signals();
    sigaction(signal_number, &action, nullptr);
  }
  // Past ulimit -f a write fails with EFBIG, which the file that made it
  // reports, instead of SIGXFSZ ending the whole batch.
  std::signal(SIGXFSZ, SIG_IGN);
}

void reserve_temporaries(size_t most_temporaries) {
  if (g_names != nullptr) return;
  g_names = new std::atomic<char*>[most_temporaries]();
  g_slots = most_temporaries;
}

int make_temporary(const std::string& prefix, const std::string& suffix, const TemporaryMaker& make,
                   Temporary* made) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    Section section;
    if (!section.started()) return kInterrupted;
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
    made->name = prefix + digits + suffix;
    made->slot = claim_slot(made->name);
    if (made->slot < 0) return ENOMEM;
    int error = make(made->name, &made->handle);
    if (error == 0) return 0;
    forget_temporary(made);
    if (error != kNameTaken) return error;
  }
  return EEXIST;
}

bool forget_temporary(Temporary* temporary) {
  if (temporary->slot >= 0) free(g_names[temporary->slot].exchange(nullptr));
  temporary->slot = -1;
  return true;
}

Placing::Placing(Temporary*) {
  ++t_sections;
  ++g_sections;
  // Checked inside the section: an interrupt that began before it may
  // already be sweeping.
  allowed_ = !g_interrupted;
}

Placing::~Placing() {
  --g_sections;
  --t_sections;
}

Reporting::Reporting() {
  ++t_sections;
  ++g_sections;
  allowed_ = !g_interrupted;
}

Reporting::~Reporting() {
  --g_sections;
  --t_sections;
}

bool interrupt_begun() { return g_interrupted; }

namespace {

// The mask that the outermost SignalsDeferred on this thread puts back;
// those inside it change nothing.
thread_local sigset_t t_mask_before_deferring;
thread_local int t_deferring = 0;

}  // namespace

SignalsDeferred::SignalsDeferred() {
  if (t_deferring++ > 0) return;
  sigset_t handled = handled_signals();
  pthread_sigmask(SIG_BLOCK, &handled, &t_mask_before_deferring);
}

SignalsDeferred::~SignalsDeferred() {
  if (--t_deferring > 0) return;
  pthread_sigmask(SIG_SETMASK, &t_mask_before_deferring, nullptr);
}

WorkingThread::WorkingThread() = default;

WorkingThread::~WorkingThread() { stop_if_interrupted(); }

Waiting::Waiting() = default;

Waiting::~Waiting() { stop_if_interrupted(); }

// The handler, on whichever thread took the signal, raises it once the
// sweep is done, which ends every thread wherever it is.
void stop_if_interrupted() {
  if (!g_interrupted) return;
  for (;;) pause();
}

void note_progress_line_shown(bool shown) { g_progress_shown = shown; }

void note_colours_set(bool set) { g_colours_set = set; }

}  // namespace ce2bp::cli
