// An input file as a ByteSource: opened once, read at offsets, closed with
// the object. One implementation per platform.
#pragma once

#include <string>

#include "cli/writing/byte_source.h"

namespace ce2bp::cli {

class FileBytes : public ByteSource {
 public:
  FileBytes() = default;
  ~FileBytes() override;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // Empty on success, else why the file cannot be read, in words.
  std::string open(const std::string& path);
  uint64_t size() const override { return size_; }
  bool read_at(uint64_t offset, void* data, size_t count) const override;

 private:
  uint64_t size_ = 0;
  void* handle_ = nullptr;  // Windows
  int descriptor_ = -1;     // POSIX
};

}  // namespace ce2bp::cli
