#include "platform/file_by_path.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ce2bp::platform {

// POSIX opens share everything and keep no one from deleting the file; the
// stand-in cannot refuse deletion and does not try. O_NONBLOCK: a FIFO put
// under the name after the caller looked at it would hold the open until a
// writer came; opened at once, it reads as the empty file it is. Regular
// files ignore the flag.
int open_shared_read_only(const char* path) {
  int descriptor;
  do {
    descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

bool seek_absolute(int descriptor, int64_t position) {
  return lseek(descriptor, position, SEEK_SET) == position;
}

int64_t file_length(int descriptor) {
  struct stat status;
  return fstat(descriptor, &status) == 0 ? status.st_size : -1;
}

void close_descriptor(int descriptor) { close(descriptor); }

}  // namespace ce2bp::platform
