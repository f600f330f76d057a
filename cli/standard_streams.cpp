/*
 * Records which standard streams were closed when guarded and whether output was used, so that
 * finish_standard_output, called after the last write, can turn lost output into a failing status.
 */
#include "cli/standard_streams.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/system.h"

namespace ce2bp::cli {

namespace {

bool g_closed[3] = {};
std::atomic<bool> g_output_used{false};

}  // namespace

void guard_standard_streams() {
  for (int stream = 0; stream < 3; ++stream) g_closed[stream] = open_null_device_if_closed(stream);
}

bool was_closed(StandardStream stream) { return g_closed[static_cast<int>(stream)]; }

void write_standard_output(const void* data, size_t count) {
  g_output_used = true;
  std::fwrite(data, 1, count, stdout);
}

void print_standard_output(const std::string& text) { write_standard_output(text.data(), text.size()); }

void claim_standard_output() { g_output_used = true; }

int finish_standard_output(int status) {
  // Cleared so that no stale errno is reported; if an earlier write set the error flag but this
  // flush succeeds, the reason can fall back to "write error".
  errno = 0;
  const char* reason = nullptr;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    reason = errno != 0 ? std::strerror(errno) : "write error";
  } else if (g_output_used && was_closed(StandardStream::Output)) {
    reason = "it is closed";
  }
  if (reason == nullptr) return status;
  std::fprintf(stderr, "ce2bp: cannot write standard output: %s\n", reason);
  // An earlier failure keeps its code: 0 becomes 1, 2 stays 2.
  return status == 0 ? 1 : status;
}

}  // namespace ce2bp::cli
