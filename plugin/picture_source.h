// Reaching a file source: the file is opened read-only and binary, sharing
// reading and writing with others but not deletion, and positioned at the
// picture's start offset. The descriptor belongs to one call and is closed
// when the OpenedFile goes out of scope, on every path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ce2bp {

class OpenedFile {
 public:
  OpenedFile() = default;
  ~OpenedFile();
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  // Opens `path` and positions it at `start`. False when the file cannot be
  // opened or the position cannot be reached (a negative start among them);
  // a file that was opened is closed again.
  bool open_at(const char* path, int32_t start);

  // Reads up to `count` bytes at the current position; answers the bytes
  // read, fewer only where the file ends or cannot be read.
  size_t read(void* destination, size_t count);

  // Positions at `offset` bytes after the start offset.
  bool seek_from_start(int64_t offset);

  // The bytes from the start offset to the end of the file; 0 when the start
  // offset lies at or beyond the end.
  uint64_t bytes_from_start() const;

 private:
  static constexpr int64_t kPositionUnknown = -1;
  int descriptor_ = -1;
  int64_t start_ = 0;
  int64_t position_ = kPositionUnknown;  // where the descriptor is, when known
};

}  // namespace ce2bp
