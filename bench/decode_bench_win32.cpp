// The same comparison as decode_benchmark, in a 32-bit Windows program that
// loads the real ce2bp.spi: the best of several timed runs of GetPicture and
// of the baseline, for each picture size, and their ratio.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/bench_files.h"
#include "platform/dynamic_library.h"
#include "plugin/entry_points.h"

using namespace ce2bp::bench;

namespace {

double seconds_now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <typename Work>
double best_time(int repetitions, Work work) {
  double best = 1e30;
  for (int i = 0; i < repetitions; ++i) {
    double start = seconds_now();
    if (!work()) return -1;
    double elapsed = seconds_now() - start;
    if (elapsed < best) best = elapsed;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: decode_bench_win32 PLUGIN DIRECTORY\n");
    return 2;
  }
  HMODULE module = LoadLibraryA(argv[1]);
  decltype(&GetPicture) get_picture = nullptr;
  if (module == nullptr || !ce2bp::platform::find_export(module, "GetPicture", &get_picture)) {
    std::fprintf(stderr, "cannot load GetPicture from %s\n", argv[1]);
    return 1;
  }
  std::printf("%-10s %14s %14s %8s\n", "picture", "GetPicture", "baseline", "ratio");
  int status = 0;
  for (const BenchPicture& picture : kPictures) {
    std::string path = picture_path(argv[2], picture);
    size_t bytes = pixel_bytes(picture);
    int repetitions = bytes > (8u << 20) ? 15 : 60;
    double base = 0, ours = 0;
    // Alternate the two so that neither sees a warmer machine.
    for (int round = 0; round < 2; ++round) {
      base = best_time(repetitions, [&] { return baseline_decode(path, bytes); });
      ours = best_time(repetitions, [&] {
        HLOCAL header = nullptr, bits = nullptr;
        if (get_picture(path.c_str(), 0, 0, &header, &bits, nullptr, 0) != 0) return false;
        LocalFree(header);
        LocalFree(bits);
        return true;
      });
    }
    if (base < 0 || ours < 0) {
      std::fprintf(stderr, "%s: decoding failed\n", picture.name);
      status = 1;
      continue;
    }
    double megabytes = static_cast<double>(bytes) / (1 << 20);
    std::printf("%-10s %9.0f MB/s %9.0f MB/s %7.2fx\n", picture.name, megabytes / ours,
                megabytes / base, ours / base);
  }
  return status;
}
