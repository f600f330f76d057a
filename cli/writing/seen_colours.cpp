#include "cli/writing/seen_colours.h"

#include <cstddef>

namespace ce2bp::cli {

namespace {

constexpr uint32_t kColourSpace = 1u << 24;
constexpr int kFirstSlotBits = 6;
constexpr int kMostSlotBits = 16;  // 256 KiB, half full: 32,768 colours
constexpr size_t kMostSlots = size_t{1} << kMostSlotBits;
// Any hash of 24 bits can be met by a picture of colours picked to start at
// one slot: 32,768 of them made every pixel probe along thousands. Past
// this many slots the table takes over, whose cost is one bit whatever the
// colours. Random colours stay within half of it; the few gradients that
// pass it (some strides crowd this hash) cost the table, as every picture
// past four colours once did.
constexpr size_t kLongestProbe = 128;

enum class Placed { New, Present, TooFar };

Placed place(std::vector<uint32_t>& set, int slot_bits, uint32_t colour, size_t longest) {
  // The product's top bits: its low bits are the colour's low bits only,
  // so every shade of a blue gradient would start at one slot.
  size_t slot = static_cast<size_t>((colour * 2654435761u) >> (32 - slot_bits));
  for (size_t probe = 0; probe < longest; ++probe, slot = (slot + 1) & (set.size() - 1)) {
    if (set[slot] == colour) return Placed::Present;
    if (set[slot] == SeenColours::kFree) {
      set[slot] = colour;
      return Placed::New;
    }
  }
  return Placed::TooFar;
}

}  // namespace

void SeenColours::add(uint32_t colour) {
  if (colour == last_) return;
  last_ = colour;
  if (table_.empty()) {
    if (set_.empty()) {
      slot_bits_ = kFirstSlotBits;
      set_.assign(size_t{1} << slot_bits_, kFree);
    }
    Placed placed = place(set_, slot_bits_, colour, kLongestProbe);
    if (placed == Placed::New) ++in_set_;
    bool full = in_set_ * 2 > set_.size();
    if (placed != Placed::TooFar && !(full && slot_bits_ == kMostSlotBits)) {
      if (full) grow();
      return;
    }
    to_table();
  }
  mark(colour);
}

void SeenColours::mark(uint32_t colour) { table_[colour / 64] |= uint64_t{1} << (colour % 64); }

void SeenColours::grow() {
  // A colour moved may land a little past the longest probe: the next probe
  // that meets it sends the set to the table, which takes every colour.
  std::vector<uint32_t> larger(set_.size() * 2, kFree);
  for (uint32_t colour : set_) {
    if (colour != kFree) place(larger, slot_bits_ + 1, colour, larger.size());
  }
  set_.swap(larger);
  ++slot_bits_;
}

void SeenColours::to_table() {
  table_.assign(kColourSpace / 64, 0);
  for (uint32_t colour : set_) {
    if (colour != kFree) mark(colour);
  }
  std::vector<uint32_t>().swap(set_);
}

uint64_t SeenColours::count() const {
  if (table_.empty()) return in_set_;
  uint64_t count = 0;
  for (uint64_t word : table_) count += static_cast<uint64_t>(__builtin_popcountll(word));
  return count;
}

uint64_t SeenColours::most_bytes() { return kColourSpace / 8 + kMostSlots * sizeof(uint32_t); }

}  // namespace ce2bp::cli
