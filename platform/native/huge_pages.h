// Transparent huge pages for a large block that is filled once: in 4 KiB
// pages an 8192 x 8192 picture's first-touch faults cost more than the
// work that fills it.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace ce2bp::platform {

// The size of a transparent huge page on the systems the command runs on.
constexpr size_t kHugePageBytes = size_t{2} << 20;

// Asks for huge pages on the 2 MiB pages that lie wholly inside the block,
// so that nothing past it is touched. Where huge pages are off the advice
// changes nothing, and a kernel without them refuses it.
inline void advise_huge_pages(void* data, size_t bytes) {
#ifdef MADV_HUGEPAGE
  auto start = reinterpret_cast<uintptr_t>(data);
  uintptr_t first = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  uintptr_t end = (start + bytes) & ~(kHugePageBytes - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace ce2bp::platform
