/*
 * Repeats a read that a signal interrupted; short counts and errors go back for the caller to
 * handle.
 */
#include <cerrno>
#include <unistd.h>

#include "platform/file_by_path.h"

namespace ce2bp::platform {

long read_some(int descriptor, void* destination, size_t count) {
  ssize_t got;
  do {
    got = ::read(descriptor, destination, count);
  } while (got < 0 && errno == EINTR);
  return static_cast<long>(got);
}

}  // namespace ce2bp::platform
