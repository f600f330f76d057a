// SHA-256 (FIPS 180-4), for telling pictures apart by what they look like.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ce2bp::cli {

class Sha256 {
 public:
  Sha256();
  void add(const void* data, size_t count);
  // The 32 bytes of the digest; the object is spent after it.
  std::array<uint8_t, 32> digest();

 private:
  void compress(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  uint8_t block_[64];
  size_t filled_ = 0;
  uint64_t total_bytes_ = 0;
};

}  // namespace ce2bp::cli
