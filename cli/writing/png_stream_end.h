// Where a PNG that comes on standard input ends, found as its bytes pass:
// the chunk lengths are walked to IEND, so that only the picture is kept
// and whatever follows it (`(cat a.png; yes) |`) is not. A stream whose
// chunks pass what its IHDR's picture can need, with no IEND, is refused
// then, rather than kept until the disk is full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/reading/png_layout.h"

namespace ce2bp::cli {

class PngStreamEnd {
 public:
  // `leading`: the stream's first `count` bytes, IHDR's among them.
  PngStreamEnd(const uint8_t* leading, size_t count);

  // Why the stream is refused before anything is kept; empty to go on.
  const std::string& refusal() const { return refusal_; }
  // The stream's bytes in order from its start. Sets `*end` to the PNG's
  // length once IEND is passed; answers why not, once it never can be.
  std::string feed(uint64_t offset, const uint8_t* data, size_t count, uint64_t* end);

 private:
  std::string refusal_;
  uint64_t most_ = 0;                          // the most a PNG of that picture takes
  uint64_t header_at_ = sizeof kPngSignature;  // the next chunk's length and type
  uint8_t header_[kChunkLengthBytes + kChunkTypeBytes] = {};
  bool ended_ = false;
};

}  // namespace ce2bp::cli
