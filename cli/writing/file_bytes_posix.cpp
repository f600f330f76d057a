/*
 * Opens a regular file, records its size once, and serves reads at absolute offsets against that
 * size. After a refused open the size is still 0, so read_at turns down any read of one byte or
 * more.
 */
#include "cli/writing/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ce2bp::cli {

FileBytes::~FileBytes() {
  if (descriptor_ >= 0) close(descriptor_);
}

std::string FileBytes::open(const std::string& path) {
  // O_NONBLOCK: a FIFO put where the probed file was must not stall the run.
  descriptor_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor_ < 0) return std::string("cannot open: ") + std::strerror(errno);
  struct stat status;
  if (fstat(descriptor_, &status) != 0) return std::string("cannot open: ") + std::strerror(errno);
  // The descriptor is already stored, so the destructor closes it after this refusal too.
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  size_ = static_cast<uint64_t>(status.st_size);
  return std::string();
}

bool FileBytes::read_at(uint64_t offset, void* data, size_t count) const {
  // Subtracting avoids the overflow offset + count could have: with size 100, offset 90 and count
  // 20, 10 < 20 refuses.
  if (offset > size_ || size_ - offset < count) return false;
  auto* bytes = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < count) {
    ssize_t got = pread(descriptor_, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // 0: the file shrank after it was measured.
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace ce2bp::cli
