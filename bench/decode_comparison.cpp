/*
 * Wraps the baseline and GetPicture as callables that answer false on failure, lets
 * compare_in_rounds time them, and prints a row for each picture where both succeed.
 */
#include "bench/decode_comparison.h"

#include <cstdio>

#include "bench/bench_files.h"
#include "bench/ratio_rounds.h"
#include "platform/local_memory.h"

namespace ce2bp::bench {

namespace {

// Odd, so the median ratio is one actual round's, not a mean of two.
constexpr int kRounds = 21;
constexpr double kBatchSeconds = 0.02;

}  // namespace

int compare_decoding(GetPictureFunction get_picture, const std::string& directory, const char* label) {
  std::printf("GetPicture against read-and-widen (%s), %d interleaved rounds\n", label, kRounds);
  std::printf("  %-10s %13s %13s   %s\n", "picture", "GetPicture", "baseline", "ratio: median (range)");
  int status = 0;
  for (const BenchPicture& picture : kPictures) {
    std::string path = picture_path(directory, picture);
    size_t bytes = pixel_bytes(picture);
    auto base = [&] { return baseline_decode(path, bytes); };
    auto ours = [&] {
      LocalMemoryHandle header = nullptr, bits = nullptr;
      if (get_picture(path.c_str(), 0, 0, &header, &bits, nullptr, 0) != 0) return false;
      // Freed inside the timed call, as baseline_decode frees its own blocks.
      platform::local_free(header);
      platform::local_free(bits);
      return true;
    };
    RatioRange range;
    if (!compare_in_rounds(kRounds, kBatchSeconds, base, ours, &range)) {
      std::fprintf(stderr, "%s: decoding failed\n", picture.name);
      // range is unset here, so no row is printed; later pictures still run.
      status = 1;
      continue;
    }
    // Each median is taken separately, so the printed times' quotient may differ from the ratio.
    std::printf("  %-10s %10.1f us %10.1f us   %.2fx (%.2f-%.2f)\n", picture.name, range.ours_seconds * 1e6,
                range.base_seconds * 1e6, range.median, range.low, range.high);
  }
  return status;
}

}  // namespace ce2bp::bench
