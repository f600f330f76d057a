/*
 * Claims one page at an exact address, or leaves data_ null, using VirtualAlloc or mmap. A page
 * placed elsewhere is given back at once, so the destructor releases only a page at the requested
 * address.
 */
#include "tests/support/fixed_page.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace ce2bp::test {

namespace {
constexpr size_t kPageBytes = 4096;
}  // namespace

#ifdef _WIN32
FixedPage::FixedPage(uintptr_t address) {
  void* page = VirtualAlloc(reinterpret_cast<void*>(address), kPageBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  // VirtualAlloc rounds a reservation down to its 64 KB granularity, so asking for 0x11000 can
  // yield 0x10000, which counts as a miss.
  if (page == reinterpret_cast<void*>(address)) {
    data_ = static_cast<uint8_t*>(page);
  } else if (page != nullptr) {
    VirtualFree(page, 0, MEM_RELEASE);
  }
}
FixedPage::~FixedPage() {
  if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
}
#else
FixedPage::FixedPage(uintptr_t address) {
  // Never over a mapping that is there already (MAP_FIXED would replace it).
  void* page = mmap(reinterpret_cast<void*>(address), kPageBytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  // A kernel that does not know MAP_FIXED_NOREPLACE treats the address as a hint and may map
  // elsewhere.
  if (page == reinterpret_cast<void*>(address)) {
    data_ = static_cast<uint8_t*>(page);
  } else if (page != MAP_FAILED) {
    munmap(page, kPageBytes);
  }
}
FixedPage::~FixedPage() {
  if (data_ != nullptr) munmap(data_, kPageBytes);
}
#endif

}  // namespace ce2bp::test
