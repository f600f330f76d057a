#include <stdlib.h>

#include "bench/bench_files.h"
#include "platform/file_by_path.h"
#include "reader/widening.h"

namespace ce2bp::bench {

bool baseline_decode(const std::string& path, size_t bytes) {
  int descriptor = platform::open_shared_read_only(path.c_str());
  if (descriptor < 0) return false;
  auto* stored = static_cast<uint8_t*>(malloc(bytes));
  auto* widened = static_cast<uint8_t*>(malloc(2 * bytes));
  bool ok = stored != nullptr && widened != nullptr &&
            platform::seek_absolute(descriptor, kPixelOffset) &&
            platform::read_some(descriptor, stored, bytes) == static_cast<long>(bytes);
  if (ok) widening_function(WideningPath::Sse2)(stored, bytes, widened);
  free(widened);
  free(stored);
  platform::close_descriptor(descriptor);
  return ok;
}

}  // namespace ce2bp::bench
