#include <atomic>
#include <cerrno>
#include <unistd.h>

#include "platform/file_by_path.h"
#include "platform/instrumented/test_hooks.h"

namespace ce2bp::platform {

namespace {

// Bytes still to be delivered before reads come back empty; -1: no limit.
std::atomic<long> g_bytes_left{-1};

}  // namespace

void cut_reads_after(long bytes) { g_bytes_left.store(bytes < 0 ? -1 : bytes); }

long read_some(int descriptor, void* destination, size_t count) {
  long left = g_bytes_left.load();
  if (left == 0) return 0;
  if (left > 0 && static_cast<size_t>(left) < count) count = static_cast<size_t>(left);
  ssize_t got;
  do {
    got = ::read(descriptor, destination, count);
  } while (got < 0 && errno == EINTR);
  if (left > 0 && got > 0) g_bytes_left.store(left - got);
  return static_cast<long>(got);
}

}  // namespace ce2bp::platform
