#include <fcntl.h>
#include <stdlib.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "bench/bench_files.h"
#include "reader/widening.h"

namespace ce2bp::bench {

namespace {

#ifdef _WIN32
int open_for_reading(const std::string& path) { return _open(path.c_str(), _O_RDONLY | _O_BINARY); }
bool read_pixels(int descriptor, uint8_t* out, size_t bytes) {
  return _lseek(descriptor, kPixelOffset, SEEK_SET) >= 0 &&
         _read(descriptor, out, static_cast<unsigned>(bytes)) == static_cast<int>(bytes);
}
void close_descriptor(int descriptor) { _close(descriptor); }
#else
int open_for_reading(const std::string& path) { return open(path.c_str(), O_RDONLY); }
bool read_pixels(int descriptor, uint8_t* out, size_t bytes) {
  return pread(descriptor, out, bytes, kPixelOffset) == static_cast<ssize_t>(bytes);
}
void close_descriptor(int descriptor) { close(descriptor); }
#endif

}  // namespace

bool baseline_decode(const std::string& path, size_t bytes) {
  int descriptor = open_for_reading(path);
  if (descriptor < 0) return false;
  auto* stored = static_cast<uint8_t*>(malloc(bytes));
  auto* widened = static_cast<uint8_t*>(malloc(2 * bytes));
  bool ok = stored != nullptr && widened != nullptr && read_pixels(descriptor, stored, bytes);
  if (ok) widen_bytes_sse2(stored, bytes, widened);
  free(widened);
  free(stored);
  close_descriptor(descriptor);
  return ok;
}

}  // namespace ce2bp::bench
