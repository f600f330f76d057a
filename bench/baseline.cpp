#include <fcntl.h>
#include <stdlib.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "bench/bench_files.h"
#include "reader/widening.h"

#ifdef _WIN32
#define open _open
#define lseek _lseek
#define read _read
#define close _close
#define OPEN_FLAGS (_O_RDONLY | _O_BINARY)
#else
#define OPEN_FLAGS O_RDONLY
#endif

namespace ce2bp::bench {

bool baseline_decode(const std::string& path, size_t bytes) {
  int descriptor = open(path.c_str(), OPEN_FLAGS);
  if (descriptor < 0) return false;
  auto* stored = static_cast<uint8_t*>(malloc(bytes));
  auto* widened = static_cast<uint8_t*>(malloc(2 * bytes));
  bool ok = stored != nullptr && widened != nullptr && lseek(descriptor, kPixelOffset, SEEK_SET) >= 0 &&
            read(descriptor, stored, static_cast<unsigned>(bytes)) == static_cast<long>(bytes);
  if (ok) widen_bytes_sse2(stored, bytes, widened);
  free(widened);
  free(stored);
  close(descriptor);
  return ok;
}

}  // namespace ce2bp::bench
