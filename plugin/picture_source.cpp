#include "plugin/picture_source.h"

#include "platform/file_by_path.h"

namespace ce2bp {

using platform::close_descriptor;
using platform::file_length;
using platform::open_shared_read_only;
using platform::read_some;
using platform::seek_absolute;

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
  // A file just opened is at its first byte.
  position_ = 0;
  if (start < 0 || !seek_from_start(0)) {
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
    if (got < 0) position_ = kPositionUnknown;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
    if (position_ != kPositionUnknown) position_ += got;
  }
  return done;
}

bool OpenedFile::seek_from_start(int64_t offset) {
  // Pixels that follow the headers directly are where the headers' read
  // left the file, and a file just opened is at its start: the two seeks
  // that this saves were 6% of decoding a 240 x 320 screen.
  int64_t target = start_ + offset;
  if (target == position_) return true;
  position_ = seek_absolute(descriptor_, target) ? target : kPositionUnknown;
  return position_ != kPositionUnknown;
}

uint64_t OpenedFile::bytes_from_start() const {
  int64_t length = file_length(descriptor_);
  return length > start_ ? static_cast<uint64_t>(length - start_) : 0;
}

}  // namespace ce2bp
