// Holds the process's address space to what it uses now and `headroom`
// more while in scope, so that a loader that reserved more would be
// refused the memory and say so. Without effect under the sanitizers,
// whose shadow memory needs far more: active() says whether it holds.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace ce2bp::test {

class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(uint64_t headroom) {
    getrlimit(RLIMIT_AS, &old_);
    uint64_t in_use = bytes_mapped();
    struct rlimit limit = {static_cast<rlim_t>(in_use + headroom), old_.rlim_max};
    active_ = in_use != 0 && std::getenv("CE2BP_SANITIZED") == nullptr && setrlimit(RLIMIT_AS, &limit) == 0;
  }
  ~AddressSpaceLimit() {
    if (active_) setrlimit(RLIMIT_AS, &old_);
  }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
  bool active() const { return active_; }

 private:
  // VmSize in /proc/self/status, in kB; 0 when it cannot be read.
  static uint64_t bytes_mapped() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    }
    return 0;
  }

  struct rlimit old_ = {};
  bool active_ = false;
};

}  // namespace ce2bp::test
