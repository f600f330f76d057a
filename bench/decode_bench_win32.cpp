// The same comparison as decode_benchmark, in a 32-bit Windows program that
// loads the real ce2bp.spi as a host does.
#include <windows.h>

#include <cstdio>

#include "bench/decode_comparison.h"
#include "platform/dynamic_library.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: decode_bench_win32 PLUGIN DIRECTORY\n");
    return 2;
  }
  HMODULE module = LoadLibraryA(argv[1]);
  ce2bp::bench::GetPictureFunction get_picture = nullptr;
  if (module == nullptr || !ce2bp::platform::find_export(module, "GetPicture", &get_picture)) {
    std::fprintf(stderr, "cannot load GetPicture from %s\n", argv[1]);
    return 1;
  }
  return ce2bp::bench::compare_decoding(get_picture, argv[2], "ce2bp.spi under Wine");
}
