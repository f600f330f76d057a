#include "cli/system/standard_streams.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cli/system/interrupt_cleanup.h"
#include "cli/system/system.h"

namespace ce2bp::cli {

namespace {

bool g_closed[3] = {};
std::atomic<bool> g_output_used{false};

// Standard output's buffer is of a size the command knows, no larger than
// a pipe takes in one piece (PIPE_BUF): a write that does not fit in what
// is left of it sends what is buffered first. So the buffer holds whole
// writes, and a run that an interrupt ends has written whole lines only,
// never half of one, into a file or a pipe.
constexpr size_t kOutputBufferBytes = 4096;
std::mutex g_output_mutex;
size_t g_buffered = 0;  // at most; a flush elsewhere only makes it less

// Jobs' lines are gathered apart from stdio's buffer, in one the interrupt
// handler can write without a lock or a stdio call: each change to it is
// made inside a Reporting section, which the handler waits for, and its
// length grows only once the bytes are in. Lines gathered are sent before
// anything else goes to standard output, so the two never interleave.
char g_gathered[kOutputBufferBytes];
std::atomic<size_t> g_gathered_length{0};

// With g_output_mutex held: the bytes go out now, after what stdio holds.
void write_through(const char* data, size_t count) {
  std::fwrite(data, 1, count, stdout);
  std::fflush(stdout);
  g_buffered = 0;
}

// With g_output_mutex held, inside a Reporting section. A handler that ran
// on this thread between the write and the emptying would write the lines
// again, and one that ran in the middle of stdio's calls would lose what
// they hold, so the signals wait; lines are gathered only into a file on a
// disk, whose write never waits for a reader.
void send_gathered() {
  if (g_gathered_length.load() == 0) return;
  SignalsDeferred deferred;
  write_through(g_gathered, g_gathered_length.load());
  g_gathered_length.store(0);
}

// With g_output_mutex held. Once an interrupt has begun the handler writes
// them instead.
void send_gathered_outside_reporting() {
  if (g_gathered_length.load() == 0) return;
  Reporting reporting;
  if (reporting.allowed()) send_gathered();
}

}  // namespace

void guard_standard_streams() {
  for (int stream = 0; stream < 3; ++stream) g_closed[stream] = open_null_device_if_closed(stream);
  std::setvbuf(stdout, nullptr, _IOFBF, kOutputBufferBytes);
}

bool was_closed(StandardStream stream) { return g_closed[static_cast<int>(stream)]; }

void write_standard_output(const void* data, size_t count) {
  // What jobs finish once an interrupt has begun is not reported: natively
  // the signal ends them first, and on Windows they only run on to a point
  // where they may stop.
  if (interrupt_begun()) return;
  g_output_used = true;
  std::lock_guard<std::mutex> lock(g_output_mutex);
  send_gathered_outside_reporting();
  if (g_buffered + count > kOutputBufferBytes) {
    std::fflush(stdout);
    g_buffered = 0;
  }
  std::fwrite(data, 1, count, stdout);
  // A write larger than the buffer went out whole, past it.
  g_buffered = count > kOutputBufferBytes ? 0 : g_buffered + count;
}

void print_standard_output(const std::string& text) { write_standard_output(text.data(), text.size()); }

void write_standard_output_at_once(const std::string& text) {
  g_output_used = true;
  std::lock_guard<std::mutex> lock(g_output_mutex);
  send_gathered();
  write_through(text.data(), text.size());
}

void gather_standard_output_lines(const std::string& lines) {
  g_output_used = true;
  std::lock_guard<std::mutex> lock(g_output_mutex);
  // What stdio holds came first, and the handler cannot write it.
  if (g_buffered > 0) {
    std::fflush(stdout);
    g_buffered = 0;
  }
  size_t length = g_gathered_length.load();
  if (lines.size() <= kOutputBufferBytes - length) {
    std::memcpy(g_gathered + length, lines.data(), lines.size());
    g_gathered_length.store(length + lines.size());
    return;
  }
  // The caller took these lines from where the handler finds them: the
  // signals wait until they are written or gathered, not only for the
  // send before them.
  SignalsDeferred deferred;
  send_gathered();
  if (lines.size() > kOutputBufferBytes) {
    write_through(lines.data(), lines.size());
    return;
  }
  std::memcpy(g_gathered, lines.data(), lines.size());
  g_gathered_length.store(lines.size());
}

void write_gathered_lines(void (*write)(int stream, const char* text, size_t count)) {
  size_t length = g_gathered_length.exchange(0);
  for (size_t at = 0; at < length;) {
    const void* found = std::memchr(g_gathered + at, '\n', length - at);
    if (found == nullptr) break;
    size_t end = static_cast<size_t>(static_cast<const char*>(found) - g_gathered);
    write(1, g_gathered + at, end - at);
    at = end + 1;
  }
}

void flush_standard_output() {
  std::lock_guard<std::mutex> lock(g_output_mutex);
  send_gathered_outside_reporting();
  std::fflush(stdout);
  g_buffered = 0;
}

void claim_standard_output() { g_output_used = true; }

int finish_standard_output(int status) {
  errno = 0;
  flush_standard_output();
  const char* reason = nullptr;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    reason = errno != 0 ? std::strerror(errno) : "write error";
  } else if (g_output_used && was_closed(StandardStream::Output)) {
    reason = "it is closed";
  }
  if (reason == nullptr) return status;
  std::fprintf(stderr, "ce2bp: cannot write standard output: %s\n", reason);
  return status == 0 ? 1 : status;
}

}  // namespace ce2bp::cli
