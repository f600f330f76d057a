// Four colours for a picture of any number of them, chosen from its rows:
// a first pass counts the picture's colours into a histogram of bounded
// size (5 bits a channel, each cell keeping the exact sum of its colours;
// an indexed or grey picture's colours exactly),
// then a variance cut splits the cells into four boxes and k-means moves
// the boxes' means to where the redmean distance to the pixels is least.
// Integer arithmetic throughout, so that every build chooses the same.
#pragma once

#include <array>
#include <cstddef>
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
    void add(Rgb colour, uint64_t pixels) {
      count += pixels;
      red += pixels * colour.red;
      green += pixels * colour.green;
      blue += pixels * colour.blue;
    }
  };
  struct Counted {
    Rgb colour;
    uint64_t count;
  };
  void count(Rgb colour);
  void count_exactly(Rgb colour);
  void insert_exactly(uint32_t key, uint64_t pixels);
  void grow_exact_table();
  // Once the exact table is full: the cells take over, starting from what
  // it counted, and it is freed.
  void fold_exact_into_cells();
  // The colours to choose among and how many pixels each stands for: an
  // indexed picture's and a grey picture's exactly, any other's by cell.
  std::vector<Counted> counted() const;
  std::vector<Counted> exact_colours() const;
  size_t first_slot(uint32_t key) const;
  static Counted mean_of(const Cell& cell);
  // The cells' means of colours counted exactly, in the cells' order.
  static std::vector<Counted> cells_of(std::vector<Counted> colours);

  PictureFacts facts_;
  // Made only once a picture has more colours than the exact table holds:
  // the cells of fewer colours are summed from the table at the end, so
  // that a small picture costs what its colours do, not a MiB of cells.
  std::vector<Cell> cells_;
  // An indexed picture's pixels counted by entry, folded into cells at the end.
  std::vector<uint64_t> entry_counts_;
  // The picture's colours and their pixels, exactly, while there are no more
  // than kExactColours of them: four or fewer are kept as they are, and
  // colours that crowd into fewer than four cells are chosen among
  // themselves (an open-addressed table, twice the colours it holds and
  // doubled as they come: key 0 is empty, else the packed colour plus
  // one).
  std::vector<uint32_t> exact_keys_;
  std::vector<uint64_t> exact_counts_;
  uint64_t slot_salt_ = 0;
  int exact_slot_bits_ = 0;
  size_t exact_used_ = 0;
  bool exact_overflowed_ = false;
};

}  // namespace ce2bp::cli
