// GetPicture of the native library against the read-and-widen baseline.
#include <cstdio>

#include "bench/decode_comparison.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: decode_benchmark DIRECTORY\n");
    return 2;
  }
  return ce2bp::bench::compare_decoding(&GetPicture, argv[1], "native");
}
