// The bytes of an input picture, read at any offset and checked against
// their length, so that a reader plans against the bytes present before it
// allocates anything. Files and, for the fuzzer, memory offer them alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ce2bp::cli {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Fills `data` with `count` bytes from `offset`; false, with `data`
  // undefined, when they are not all there or cannot be read.
  virtual bool read_at(uint64_t offset, void* data, size_t count) const = 0;
};

class MemoryBytes : public ByteSource {
 public:
  MemoryBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t size() const override { return size_; }
  bool read_at(uint64_t offset, void* data, size_t count) const override {
    if (offset > size_ || size_ - offset < count) return false;
    if (count != 0) std::memcpy(data, data_ + offset, count);
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace ce2bp::cli
