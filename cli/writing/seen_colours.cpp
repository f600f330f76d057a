#include "cli/writing/seen_colours.h"

namespace ce2bp::cli {

namespace {

constexpr uint32_t kColourSpace = 1u << 24;
// No packed colour has bits past the 24th.
constexpr uint32_t kFree = 0xFFFFFFFFu;
constexpr int kFirstSlotBits = 6;
constexpr int kMostSlotBits = 16;  // 256 KiB, half full: 32,768 colours
constexpr size_t kMostSlots = size_t{1} << kMostSlotBits;

}  // namespace

void SeenColours::add(uint32_t colour) {
  if (colour == last_) return;
  last_ = colour;
  if (!table_.empty()) {
    mark(colour);
    return;
  }
  if (set_.empty()) {
    slot_bits_ = kFirstSlotBits;
    set_.assign(size_t{1} << slot_bits_, kFree);
  }
  insert(colour);
  if (in_set_ * 2 > set_.size()) grow();
}

void SeenColours::insert(uint32_t colour) {
  // The product's top bits: its low bits are the colour's low bits only,
  // so every shade of a blue gradient would start at one slot.
  size_t first = static_cast<size_t>((colour * 2654435761u) >> (32 - slot_bits_));
  for (size_t slot = first;; slot = (slot + 1) & (set_.size() - 1)) {
    if (set_[slot] == colour) return;
    if (set_[slot] == kFree) {
      set_[slot] = colour;
      ++in_set_;
      return;
    }
  }
}

void SeenColours::mark(uint32_t colour) { table_[colour / 64] |= uint64_t{1} << (colour % 64); }

void SeenColours::grow() {
  std::vector<uint32_t> old;
  old.swap(set_);
  in_set_ = 0;
  if (slot_bits_ < kMostSlotBits) {
    ++slot_bits_;
    set_.assign(size_t{1} << slot_bits_, kFree);
    for (uint32_t colour : old) {
      if (colour != kFree) insert(colour);
    }
    return;
  }
  table_.assign(kColourSpace / 64, 0);
  for (uint32_t colour : old) {
    if (colour != kFree) mark(colour);
  }
}

uint64_t SeenColours::count() const {
  if (table_.empty()) return in_set_;
  uint64_t count = 0;
  for (uint64_t word : table_) count += static_cast<uint64_t>(__builtin_popcountll(word));
  return count;
}

uint64_t SeenColours::most_bytes() { return kColourSpace / 8 + kMostSlots * sizeof(uint32_t); }

}  // namespace ce2bp::cli
