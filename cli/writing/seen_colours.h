// The distinct colours of a true-colour picture, counted once it has more
// than four: a few hundred pixels of a small picture need no table of every
// colour there is. A set that grows with the colours met holds them until
// it would pass a quarter of a MiB, or a colour would be placed too far
// from its slot; then a table of 2^24 bits takes over, whose size no
// picture can pass.
#pragma once

#include <cstdint>
#include <vector>

namespace ce2bp::cli {

class SeenColours {
 public:
  // Packed colours (colour_measure.h's packed()): 24 bits each.
  void add(uint32_t colour);
  uint64_t count() const;

  // The most it holds at once: the table and the largest set, which the
  // table is filled from.
  static uint64_t most_bytes();

  // No colour: no packed colour has bits past the 24th.
  static constexpr uint32_t kFree = 0xFFFFFFFFu;

 private:
  void grow();
  void to_table();
  void mark(uint32_t colour);

  // Runs of one colour are the most common thing in a picture.
  uint32_t last_ = kFree;
  std::vector<uint32_t> set_;
  int slot_bits_ = 0;
  uint64_t in_set_ = 0;
  std::vector<uint64_t> table_;
};

}  // namespace ce2bp::cli
