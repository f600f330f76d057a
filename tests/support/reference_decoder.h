// What GetPicture must answer for a file, worked out from the bitmap format's
// rules and the plug-in's documented refusals, pixel by pixel and without any
// of the plug-in's code. The hostile-input tests and the fuzzer compare the
// plug-in against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ce2bp::test {

struct ExpectedDecode {
  int32_t result;               // 0 or ResultBrokenData (3)
  std::vector<uint8_t> header;  // on 0: the 104-byte header block
  std::vector<uint8_t> bits;    // on 0: the 4-bit rows
};

// `file` holds the whole file; the picture starts at `start`.
ExpectedDecode reference_decode(const std::vector<uint8_t>& file, size_t start);

}  // namespace ce2bp::test
