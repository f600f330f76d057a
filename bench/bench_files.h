// The pictures the benchmarks decode, made beforehand by make_2bp so that
// they sit in the page cache, and the baseline they are measured against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ce2bp::bench {

struct BenchPicture {
  const char* name;
  int32_t width;
  int32_t height;
};

constexpr BenchPicture kPictures[] = {
    {"240x320", 240, 320},
    {"2048x2048", 2048, 2048},
    {"8192x8192", 8192, 8192},
};

constexpr uint32_t kPixelOffset = 70;

inline std::string picture_path(const std::string& directory, const BenchPicture& picture) {
  return directory + "/" + picture.name + ".2bp";
}

inline size_t pixel_bytes(const BenchPicture& picture) {
  return static_cast<size_t>((picture.width + 15) / 16 * 4) * static_cast<size_t>(picture.height);
}

// The least this work can cost through this interface, with every call
// and block GetPicture must make: open the file, tell its length, read its
// headers, lock a header block, read the pixel bytes straight after them
// into heap scratch, widen them into a locked moveable block twice their
// size in one SSE2 pass, release everything. Nothing is checked or
// planned. Answers false on any failure.
bool baseline_decode(const std::string& path, size_t bytes);

}  // namespace ce2bp::bench
