// A page of memory at an address the test chooses, for the host values
// whose meaning depends on where a buffer lies.
#pragma once

#include <cstdint>

namespace ce2bp::test {

class FixedPage {
 public:
  // Maps one writable page at `address`; data() is nullptr when the
  // system has something else there or refuses that address.
  explicit FixedPage(uintptr_t address);
  ~FixedPage();
  FixedPage(const FixedPage&) = delete;
  FixedPage& operator=(const FixedPage&) = delete;
  uint8_t* data() const { return data_; }

 private:
  uint8_t* data_ = nullptr;
};

}  // namespace ce2bp::test
