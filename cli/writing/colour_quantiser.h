// Four colours for a picture of any number of them, chosen from its rows:
// a first pass counts the picture's colours into a histogram of bounded
// size (5 bits a channel, each cell keeping the exact sum of its colours;
// an indexed or grey picture's colours exactly),
// then a variance cut splits the cells into four boxes and k-means moves
// the boxes' means to where the redmean distance to the pixels is least.
// Integer arithmetic throughout, so that every build chooses the same.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/writing/picture_rows.h"

namespace ce2bp::cli {

class ColourQuantiser : public RowSink {
 public:
  std::string begin(const PictureFacts& facts) override;
  std::string row(const uint8_t* pixels) override;
  // After the last row: the colours chosen, dark to light, and how many
  // there are; fewer than four only for a picture of fewer colours, which
  // then get exactly its own.
  int choose(std::array<Rgb, 4>* colours);

  // What the counting holds, whatever the picture's size.
  static uint64_t working_bytes();

 private:
  struct Cell {
    uint64_t count = 0, red = 0, green = 0, blue = 0;
  };
  struct Counted {
    Rgb colour;
    uint64_t count;
  };
  void count(Rgb colour);
  void count_exactly(Rgb colour);
  // The colours to choose among and how many pixels each stands for: an
  // indexed picture's and a grey picture's exactly, any other's by cell.
  std::vector<Counted> counted() const;
  std::vector<Counted> exact_colours() const;

  PictureFacts facts_;
  std::vector<Cell> cells_;
  // An indexed picture's pixels counted by entry, folded into cells at the end.
  std::vector<uint64_t> entry_counts_;
  // The picture's colours and their pixels, exactly, while there are no more
  // than kExactColours of them: four or fewer are kept as they are, and
  // colours that crowd into fewer than four cells are chosen among
  // themselves (an open-addressed table: key 0 is empty, else the packed
  // colour plus one).
  std::vector<uint32_t> exact_keys_;
  std::vector<uint64_t> exact_counts_;
  size_t exact_used_ = 0;
  bool exact_overflowed_ = false;
};

}  // namespace ce2bp::cli
