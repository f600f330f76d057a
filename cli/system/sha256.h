// SHA-256 from the system's own library, for telling pictures apart by what
// they look like: OpenSSL's libcrypto natively, loaded the first time a
// digest is asked for so that no run without --hash pays its start-up; the
// platform's CNG (bcrypt.dll) on Windows. Both use the processor's SHA
// instructions where it has them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ce2bp::cli {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // Empty when the system's SHA-256 is at hand, else why not, in words;
  // then add() and digest() do nothing.
  const std::string& error() const { return error_; }
  void add(const void* data, size_t count);
  // The 32 bytes of the digest; the object is spent after it.
  std::array<uint8_t, 32> digest();

 private:
  void* state_ = nullptr;
  std::string error_;
};

}  // namespace ce2bp::cli
