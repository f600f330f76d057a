// Writes the seed corpus of the picture input fuzzers: every kind of PNG,
// BMP and 2bp the command reads, as the command's tests make them, in two
// sizes, and a gradient of many colours; with --large, also a gradient of
// 33,124 colours, more than are counted one by one before the table of
// every colour takes over. The fast target goes without it: each run of
// it, and of what is mutated from it, takes some 35 ms, which brought that
// target from thousands of runs a second to a few hundred.
//   make_picture_seeds DIR [--large]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/cli/picture_inputs.h"

int main(int argc, char** argv) {
  bool large = argc == 3 && std::strcmp(argv[2], "--large") == 0;
  if (argc != 2 && !large) {
    std::fprintf(stderr, "usage: make_picture_seeds DIR [--large]\n");
    return 2;
  }
  std::vector<ce2bp::test::InputCase> seeds = ce2bp::test::input_kinds(9, 3);
  for (ce2bp::test::InputCase& small : ce2bp::test::input_kinds(37, 5)) {
    small.name = "wide-" + small.name;
    seeds.push_back(small);
  }
  seeds.push_back(ce2bp::test::gradient_png(31, 7));
  if (large) {
    ce2bp::test::InputCase many = ce2bp::test::gradient_png(182, 182);
    many.name = "gradient-of-33124.png";
    seeds.push_back(many);
  }
  for (const ce2bp::test::InputCase& seed : seeds) {
    std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) return 1;
  }
  return 0;
}
