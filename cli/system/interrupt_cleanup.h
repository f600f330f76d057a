// Temporary files that an interrupt must not leave behind: natively the
// signals that end a process by default (SIGINT, SIGTERM, SIGHUP, SIGPIPE
// and the like), Ctrl-C and Ctrl-Break on Windows. Every such
// file is made through make_temporary(), which registers its name before
// the file exists. Once an interrupt begins, no job makes another, the
// handler waits for those being made or put in place at that moment, removes
// every name still registered, puts the terminal right, and ends the process
// as the interrupt would have (natively by raising the signal again, on
// Windows with STATUS_CONTROL_C_EXIT), never with the status of success.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace ce2bp::cli {

// Installs the handlers; the first thing the command does.
void install_interrupt_handlers();
// Makes room for `most_temporaries` registered at once: called once, before
// the first temporary is made. A temporary that finds no room is refused
// rather than made unregistered.
void reserve_temporaries(size_t most_temporaries);

struct Temporary {
  std::string name;
  int slot = -1;
  void* handle = nullptr;  // Windows: the open file, which the handler takes
};

// Makes a file at a fresh name `prefix` + random digits + `suffix`. `make`
// makes the file at the name given (setting `handle` where the platform
// keeps one) and answers 0, kNameTaken to have another name tried, or the
// system's error code. Answers 0 with `made` filled in, kInterrupted once
// an interrupt has begun, or the error.
constexpr int kNameTaken = -1;
constexpr int kInterrupted = -2;
using TemporaryMaker = std::function<int(const std::string& name, void** handle)>;
int make_temporary(const std::string& prefix, const std::string& suffix, const TemporaryMaker& make,
                   Temporary* made);
// The file is gone or has been put in place under its final name: the
// handler leaves it alone. Answers false on Windows when the handler has
// already taken its handle, which then is not to be closed.
bool forget_temporary(Temporary* temporary);

// Held while a complete temporary is put in place, so that an interrupt
// never finds one half named; answers false, holding nothing, when an
// interrupt has begun.
class Placing {
 public:
  explicit Placing(Temporary* temporary);
  ~Placing();
  Placing(const Placing&) = delete;
  Placing& operator=(const Placing&) = delete;
  bool allowed() const { return allowed_; }

 private:
  bool allowed_;
};

// Whether an interrupt has begun to end the run: what fails from then on
// fails because of it, and is not the file's fault.
bool interrupt_begun();

// Held by a thread while it does the run's work: the main thread from the
// start, each job thread while it runs jobs. On Windows the handler ends
// the process only once every such thread has come to a point where it may
// stop (or after two seconds): Wine, ending a process, can hang for ever on
// a lock of its own that a thread ended inside a file call held. Natively
// the handler ends every thread at once, and these count nothing.
class WorkingThread {
 public:
  WorkingThread();
  ~WorkingThread();
  WorkingThread(const WorkingThread&) = delete;
  WorkingThread& operator=(const WorkingThread&) = delete;
};
// Held by a working thread while it only waits (for a batch's job threads,
// for a key): the handler need not wait for it, and it stops once the wait
// ends if an interrupt has begun.
class Waiting {
 public:
  Waiting();
  ~Waiting();
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

 private:
  int held_ = 0;
};
// Called where a working thread may stop: between two jobs, after its last,
// while it walks a folder, and before the command ends with a status of
// its own. Once an interrupt has begun, the thread stops there for good and
// the handler ends the process, with the interrupt's status, not the run's.
void stop_if_interrupted();

// Held while held lines are written out, so that an interrupt writes the
// rest after them; answers false, holding nothing, when an interrupt has
// begun: the handler writes them all.
class Reporting {
 public:
  Reporting();
  ~Reporting();
  Reporting(const Reporting&) = delete;
  Reporting& operator=(const Reporting&) = delete;
  bool allowed() const { return allowed_; }

 private:
  bool allowed_;
};

// Held around a write that the handler must find either not begun or
// done, never taken but not yet made: natively the signals it handles wait
// until then on this thread (another takes them, or this one once the
// write is done). Only around a write that cannot wait for a reader: a
// signal must still end a run that a stalled pipe holds up. On Windows the
// handler runs on a thread of its own, and waits for the Reporting section
// such a write is made in.
class SignalsDeferred {
 public:
  SignalsDeferred();
  ~SignalsDeferred();
  SignalsDeferred(const SignalsDeferred&) = delete;
  SignalsDeferred& operator=(const SignalsDeferred&) = delete;
};

// What the terminal shows that an interrupt must end: a progress line on
// standard error, colours set on standard output.
void note_progress_line_shown(bool shown);
void note_colours_set(bool set);

}  // namespace ce2bp::cli
