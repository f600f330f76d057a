// Writes the seed corpus of the picture input fuzzer: every kind of PNG,
// BMP and 2bp the command reads, as the command's tests make them, in two
// sizes, and gradients of many colours.
//   make_picture_seeds DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/cli/picture_inputs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_picture_seeds DIR\n");
    return 2;
  }
  std::vector<ce2bp::test::InputCase> seeds = ce2bp::test::input_kinds(9, 3);
  for (ce2bp::test::InputCase& small : ce2bp::test::input_kinds(37, 5)) {
    small.name = "wide-" + small.name;
    seeds.push_back(small);
  }
  seeds.push_back(ce2bp::test::gradient_png(31, 7));
  // 33,124 colours in as many pixels: more than are counted one by one,
  // within the fast target's budget and a few KiB of filtered rows.
  ce2bp::test::InputCase many = ce2bp::test::gradient_png(182, 182);
  many.name = "gradient-of-33124.png";
  seeds.push_back(many);
  for (const ce2bp::test::InputCase& seed : seeds) {
    std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) return 1;
  }
  return 0;
}
