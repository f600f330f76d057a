#include "cli/writing/palette_mapping.h"

#include <algorithm>
#include <new>

#include "cli/terminal/refusal_words.h"
#include "cli/writing/colour_measure.h"
#include "reader/bitmap_layout.h"

namespace ce2bp::cli {

namespace {

// The nearest of the first `entries`; of two equally near, the first.
uint8_t nearest(const std::array<Rgb, 4>& palette, int entries, Rgb colour) {
  uint8_t best = 0;
  uint32_t best_distance = distance(palette[0], colour);
  for (uint8_t i = 1; i < entries; ++i) {
    uint32_t d = distance(palette[i], colour);
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

// The entry nearest each colour met, in 4096 buckets by the top bits of
// each channel: neighbours and dithered values of one area fall in few.
constexpr size_t kCacheBuckets = 4096;
constexpr uint32_t kCacheFilled = 1u << 24;

size_t bucket_of(Rgb colour) {
  return static_cast<size_t>(colour.red >> 4) << 8 | static_cast<size_t>(colour.green >> 4) << 4 | colour.blue >> 4;
}

void put_pixel(uint8_t* row, uint32_t x, uint8_t index) {
  row[x / 4] |= static_cast<uint8_t>(index << (6 - 2 * (x % 4)));
}

// A sum of sixteenths, rounded to the nearest whole, halves away from 0.
int32_t sixteenths(int32_t sum) { return sum >= 0 ? (sum + 8) / 16 : -((-sum + 8) / 16); }

uint8_t clamp_channel(int32_t value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

std::string colour_count(size_t count) {
  return "has " + std::to_string(count) +
         " colours; a 2bp holds 4: use --palette gray or --palette C1,C2,C3,C4 (--dither spreads the "
         "error), or --palette choose to pick four";
}

}  // namespace

std::string PaletteMapping::start(const PictureFacts& facts) {
  std::string refusal = size_refusal(facts.width, facts.height);
  if (!refusal.empty()) return refusal;
  facts_ = facts;
  indexed_ = !facts.palette.empty();
  out_->start(facts.width, facts.height, facts.x_pixels_per_metre, facts.y_pixels_per_metre);
  if (choice_.kind == PaletteChoice::Kind::Given) {
    std::copy(choice_.colours.begin(), choice_.colours.end(), out_->palette.begin());
    nearest_of_entry_.clear();
    for (Rgb colour : facts.palette) nearest_of_entry_.push_back(nearest(choice_.colours, choice_.entries, colour));
    // Zeroed in one call, where a vector's fill is a loop of its own.
    cache_keys_ = std::make_unique<uint32_t[]>(kCacheBuckets);
    cache_entries_ = std::make_unique<uint8_t[]>(kCacheBuckets);
    if (choice_.dither) error_below_.assign(row_elements<int16_t>(facts.width, 3), 0);
  } else if (indexed_ && facts.palette.size() <= layout::kPaletteEntries) {
    // Kept as it is: entries, order, repeats and unused ones alike.
    std::copy(facts.palette.begin(), facts.palette.end(), out_->palette.begin());
  } else {
    slot_of_entry_.assign(facts.palette.size(), -1);
  }
  return std::string();
}

Rgb PaletteMapping::pixel_colour(const uint8_t* pixels, uint32_t x) const {
  if (indexed_) return facts_.palette[pixels[x]];
  return Rgb{pixels[3 * x], pixels[3 * x + 1], pixels[3 * x + 2]};
}

std::string PaletteMapping::map_row(const uint8_t* pixels) {
  if (indexed_) {
    // A file may index past the end of its own colour table.
    size_t entries = facts_.palette.size();
    for (uint32_t x = 0; x < facts_.width; ++x) {
      if (pixels[x] >= entries) {
        return "a pixel uses colour " + std::to_string(pixels[x]) + " of a colour table of " +
               std::to_string(entries);
      }
    }
  }
  uint8_t* out = out_->add_row();
  if (choice_.kind == PaletteChoice::Kind::Auto) {
    map_row_auto(pixels, out);
  } else if (choice_.dither) {
    map_row_dithered(pixels, out);
  } else {
    map_row_nearest(pixels, out);
  }
  return std::string();
}

// Memory runs out in the rows kept, in the colours counted, or in the error
// rows of a wide picture; each is the picture's failure, not the run's.
uint64_t PaletteMapping::working_bytes(uint32_t width, bool dither) {
  return SeenColours::most_bytes() + (dither ? uint64_t{width} * 3 * sizeof(int16_t) : 0);
}

std::string PaletteMapping::begin(const PictureFacts& facts) {
  try {
    return start(facts);
  } catch (const std::bad_alloc&) {
    return kNotEnoughMemory;
  }
}

std::string PaletteMapping::row(const uint8_t* pixels) {
  try {
    return map_row(pixels);
  } catch (const std::bad_alloc&) {
    return kNotEnoughMemory;
  }
}

uint8_t PaletteMapping::slot_for(Rgb colour) {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i] == colour) return static_cast<uint8_t>(i);
  }
  if (slots_.size() < layout::kPaletteEntries) {
    slots_.push_back(colour);
    return static_cast<uint8_t>(slots_.size() - 1);
  }
  // A fifth colour: no 2bp comes of it, but the rest is still read to say
  // how many colours there are.
  if (!overflowed_) {
    overflowed_ = true;
    if (indexed_) {
      entries_used_.assign(facts_.palette.size(), false);
      for (size_t entry = 0; entry < slot_of_entry_.size(); ++entry) entries_used_[entry] = slot_of_entry_[entry] >= 0;
    } else {
      for (Rgb seen : slots_) colours_seen_.add(packed(seen));
    }
  }
  return 0;
}

void PaletteMapping::map_row_auto(const uint8_t* pixels, uint8_t* out) {
  if (indexed_ && facts_.palette.size() <= layout::kPaletteEntries) {
    for (uint32_t x = 0; x < facts_.width; ++x) put_pixel(out, x, pixels[x]);
    return;
  }
  for (uint32_t x = 0; x < facts_.width; ++x) {
    if (overflowed_) {
      if (indexed_) {
        entries_used_[pixels[x]] = true;
      } else {
        colours_seen_.add(packed(pixel_colour(pixels, x)));
      }
      continue;
    }
    uint8_t slot;
    if (indexed_) {
      int& known = slot_of_entry_[pixels[x]];
      if (known < 0) {
        slot = slot_for(facts_.palette[pixels[x]]);
        if (!overflowed_) known = slot;
        else entries_used_[pixels[x]] = true;
      } else {
        slot = static_cast<uint8_t>(known);
      }
    } else {
      Rgb colour = pixel_colour(pixels, x);
      slot = slot_for(colour);
      if (overflowed_) colours_seen_.add(packed(colour));
    }
    if (!overflowed_) put_pixel(out, x, slot);
  }
}

void PaletteMapping::map_row_nearest(const uint8_t* pixels, uint8_t* out) {
  if (indexed_) {
    for (uint32_t x = 0; x < facts_.width; ++x) put_pixel(out, x, nearest_of_entry_[pixels[x]]);
    return;
  }
  for (uint32_t x = 0; x < facts_.width; ++x) put_pixel(out, x, nearest_cached(pixel_colour(pixels, x)));
}

uint8_t PaletteMapping::nearest_cached(Rgb colour) {
  size_t bucket = bucket_of(colour);
  uint32_t key = kCacheFilled | packed(colour);
  if (cache_keys_[bucket] != key) {
    cache_keys_[bucket] = key;
    cache_entries_[bucket] = nearest(choice_.colours, choice_.entries, colour);
  }
  return cache_entries_[bucket];
}

void PaletteMapping::map_row_dithered(const uint8_t* pixels, uint8_t* out) {
  // Floyd-Steinberg, left to right on every row: 7/16 of a pixel's error to
  // the right, 3/16, 5/16 and 1/16 to the row below, left to right. What
  // the row below gets at the columns left of and under the pixel waits in
  // `below_left` and `below_here` until this row has read those columns.
  int32_t right[3] = {0, 0, 0};
  int32_t below_left[3] = {0, 0, 0};
  int32_t below_here[3] = {0, 0, 0};
  for (uint32_t x = 0; x < facts_.width; ++x) {
    Rgb source = pixel_colour(pixels, x);
    size_t at = static_cast<size_t>(x) * 3;
    int32_t wanted[3] = {source.red + sixteenths(error_below_[at] + right[0]),
                         source.green + sixteenths(error_below_[at + 1] + right[1]),
                         source.blue + sixteenths(error_below_[at + 2] + right[2])};
    Rgb adjusted{clamp_channel(wanted[0]), clamp_channel(wanted[1]), clamp_channel(wanted[2])};
    uint8_t index = nearest_cached(adjusted);
    put_pixel(out, x, index);
    Rgb chosen = choice_.colours[index];
    int32_t error[3] = {adjusted.red - chosen.red, adjusted.green - chosen.green, adjusted.blue - chosen.blue};
    for (int c = 0; c < 3; ++c) {
      // Left of the first column the error falls off the picture.
      if (x > 0) error_below_[at - 3 + c] = static_cast<int16_t>(below_left[c] + 3 * error[c]);
      below_left[c] = below_here[c] + 5 * error[c];
      below_here[c] = error[c];
      right[c] = 7 * error[c];
    }
  }
  // Right of the last column it falls off too.
  size_t last = (static_cast<size_t>(facts_.width) - 1) * 3;
  for (int c = 0; c < 3; ++c) error_below_[last + c] = static_cast<int16_t>(below_left[c]);
}

std::string PaletteMapping::finish() {
  if (choice_.kind == PaletteChoice::Kind::Given || (indexed_ && facts_.palette.size() <= layout::kPaletteEntries)) {
    return std::string();
  }
  if (overflowed_) {
    size_t count = 0;
    if (indexed_) {
      // Entries that repeat a colour count once.
      std::vector<uint32_t> colours;
      for (size_t entry = 0; entry < entries_used_.size(); ++entry) {
        if (entries_used_[entry]) colours.push_back(packed(facts_.palette[entry]));
      }
      std::sort(colours.begin(), colours.end());
      count = static_cast<size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
    } else {
      count = static_cast<size_t>(colours_seen_.count());
    }
    return colour_count(count);
  }
  // The final order: an indexed picture's colours in the order of its
  // table, a true-colour one's from dark to light by luma, ties broken by
  // the RGB value; entries no pixel uses are black.
  std::vector<uint8_t> order(slots_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint8_t>(i);
  std::vector<size_t> first_entry(slots_.size(), SIZE_MAX);
  for (size_t entry = 0; entry < slot_of_entry_.size(); ++entry) {
    if (slot_of_entry_[entry] >= 0) first_entry[slot_of_entry_[entry]] = std::min(first_entry[slot_of_entry_[entry]], entry);
  }
  std::sort(order.begin(), order.end(), [&](uint8_t a, uint8_t b) {
    if (indexed_) return first_entry[a] < first_entry[b];
    return darker(slots_[a], slots_[b]);
  });
  uint8_t final_of_slot[layout::kPaletteEntries] = {0, 1, 2, 3};
  for (size_t i = 0; i < order.size(); ++i) {
    final_of_slot[order[i]] = static_cast<uint8_t>(i);
    out_->palette[i] = slots_[order[i]];
  }
  // Each byte's four pixels moved to their final indexes at once; the bits
  // past a row's last pixel are 0 and stay 0.
  uint8_t remapped[256];
  for (int byte = 0; byte < 256; ++byte) {
    int value = 0;
    for (int shift = 0; shift < 8; shift += 2) value |= final_of_slot[(byte >> shift) & 3] << shift;
    remapped[byte] = static_cast<uint8_t>(value);
  }
  uint32_t whole_bytes = out_->width() / 4;
  uint32_t tail_pixels = out_->width() % 4;
  uint8_t tail_mask = static_cast<uint8_t>(0xFF << (8 - 2 * tail_pixels));
  for (uint32_t top = 0; top < out_->rows_added(); ++top) {
    uint8_t* row = out_->row(top);
    for (uint32_t i = 0; i < whole_bytes; ++i) row[i] = remapped[row[i]];
    if (tail_pixels != 0) row[whole_bytes] = static_cast<uint8_t>(remapped[row[whole_bytes]] & tail_mask);
  }
  return std::string();
}

}  // namespace ce2bp::cli
