#include "plugin/picture_source.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdio.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ce2bp {

namespace {

#ifdef _WIN32
// _SH_DENYNO shares reading and writing but not deletion, so a host that
// holds the file open for writing does not stand in the way.
int open_shared_read_only(const char* path) {
  return _sopen(path, _O_RDONLY | _O_BINARY, _SH_DENYNO);
}
bool seek_absolute(int descriptor, int64_t position) {
  return _lseeki64(descriptor, position, SEEK_SET) == position;
}
int64_t file_length(int descriptor) { return _filelengthi64(descriptor); }
// _read takes an unsigned int count; sizes here never exceed 0x7FFFFFFF.
long read_some(int descriptor, void* destination, size_t count) {
  return _read(descriptor, destination, static_cast<unsigned>(count));
}
void close_descriptor(int descriptor) { _close(descriptor); }
#else
int open_shared_read_only(const char* path) {
  int descriptor;
  do {
    descriptor = open(path, O_RDONLY | O_CLOEXEC);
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
long read_some(int descriptor, void* destination, size_t count) {
  ssize_t got;
  do {
    got = ::read(descriptor, destination, count);
  } while (got < 0 && errno == EINTR);
  return static_cast<long>(got);
}
void close_descriptor(int descriptor) { close(descriptor); }
#endif

}  // namespace

OpenedFile::~OpenedFile() {
  if (descriptor_ >= 0) close_descriptor(descriptor_);
}

bool OpenedFile::open_at(const char* path, int32_t start) {
  // A null path names no file, and what the runtime's open does with one is
  // not defined.
  if (path == nullptr) return false;
  descriptor_ = open_shared_read_only(path);
  if (descriptor_ < 0) return false;
  start_ = start;
  if (start < 0 || !seek_absolute(descriptor_, start)) {
    close_descriptor(descriptor_);
    descriptor_ = -1;
    return false;
  }
  return true;
}

size_t OpenedFile::read(void* destination, size_t count) {
  auto* out = static_cast<unsigned char*>(destination);
  size_t done = 0;
  // One call normally fetches everything; the loop only covers a platform
  // that hands over a large read in pieces.
  while (done < count) {
    long got = read_some(descriptor_, out + done, count - done);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool OpenedFile::seek_from_start(int64_t offset) {
  return seek_absolute(descriptor_, start_ + offset);
}

uint64_t OpenedFile::bytes_from_start() const {
  int64_t length = file_length(descriptor_);
  return length > start_ ? static_cast<uint64_t>(length - start_) : 0;
}

}  // namespace ce2bp
