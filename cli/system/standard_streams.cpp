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
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  g_buffered = 0;
}

void claim_standard_output() { g_output_used = true; }

int finish_standard_output(int status) {
  errno = 0;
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
