#include "cli/writing/colour_quantiser.h"

#include <algorithm>
#include <new>
#include <random>

#include "cli/terminal/refusal_words.h"
#include "cli/writing/colour_measure.h"
#include "cli/writing/two_bit_writer.h"
#include "reader/bitmap_layout.h"

namespace ce2bp::cli {

namespace {

// Colours counted exactly, in a table twice as large, so that probes stay short.
constexpr size_t kExactColours = 4096;
constexpr size_t kExactSlots = 2 * kExactColours;
constexpr int kFirstExactSlotBits = 6;
constexpr int kCellBits = 5;
constexpr size_t kCells = size_t{1} << (3 * kCellBits);
// Weights are scaled down until the picture's pixels sum to at most this,
// so that a box's sums stay within 64 bits when squared: a picture of
// billions of pixels would wrap them. 2^23 pixels, plus at most one for
// each of the 2^15 cells kept with a weight of 1, of value 255 square to
// less than 2^64.
constexpr uint64_t kMostWeight = uint64_t{1} << 23;
// Lloyd's iterations settle in a handful on real pictures; a picture that
// cycles between equal choices stops here.
constexpr int kMostRounds = 32;
// Each move lowers the error; real pictures take one or two.
constexpr int kMostMoves = 8;

// The exact table's slots come of a salt drawn once a run, mixed into the
// key by a full avalanche (MurmurHash3's finaliser): with a fixed
// multiplier, 4,096 colours picked to start at one slot made every pixel
// probe along the whole table, and with a drawn multiplier alone an
// unlucky draw piled a plain gradient's evenly spaced colours into a few
// runs of slots (32 times as long). Which slot a colour takes never reaches
// the colours chosen: the table is read back sorted.
uint64_t drawn_salt() {
  static const uint64_t salt = [] {
    std::random_device source;
    return uint64_t{source()} << 32 | source();
  }();
  return salt;
}

uint64_t mixed(uint64_t value) {
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdull;
  value ^= value >> 33;
  value *= 0xc4ceb9fe1a85ec53ull;
  return value ^ (value >> 33);
}

size_t cell_of(Rgb colour) {
  return static_cast<size_t>(colour.red >> (8 - kCellBits)) << (2 * kCellBits) |
         static_cast<size_t>(colour.green >> (8 - kCellBits)) << kCellBits | colour.blue >> (8 - kCellBits);
}

uint8_t rounded_mean(uint64_t sum, uint64_t count) { return static_cast<uint8_t>((sum + count / 2) / count); }

// A cell as the cut and k-means see it: its mean colour and its weight.
struct Point {
  Rgb colour;
  uint32_t weight;
};

uint8_t channel(Rgb colour, int c) { return c == 0 ? colour.red : c == 1 ? colour.green : colour.blue; }

// Points in the order of one channel, ties by the whole colour, so that
// the order is the same in every build.
struct ByChannel {
  int c;
  bool operator()(const Point& a, const Point& b) const {
    if (channel(a.colour, c) != channel(b.colour, c)) return channel(a.colour, c) < channel(b.colour, c);
    return packed(a.colour) < packed(b.colour);
  }
};

// Sums of a set of points: weight, and per channel the weighted sum and
// sum of squares.
struct Moments {
  uint64_t weight = 0;
  uint64_t sum[3] = {0, 0, 0};
  uint64_t squares[3] = {0, 0, 0};

  void add(const Point& point) {
    weight += point.weight;
    for (int c = 0; c < 3; ++c) {
      uint64_t value = channel(point.colour, c);
      sum[c] += point.weight * value;
      squares[c] += point.weight * value * value;
    }
  }
  Moments minus(const Moments& part) const {
    Moments rest;
    rest.weight = weight - part.weight;
    for (int c = 0; c < 3; ++c) {
      rest.sum[c] = sum[c] - part.sum[c];
      rest.squares[c] = squares[c] - part.squares[c];
    }
    return rest;
  }
  Rgb mean() const {
    return Rgb{rounded_mean(sum[0], weight), rounded_mean(sum[1], weight), rounded_mean(sum[2], weight)};
  }
  // The weighted squared error about the mean, each channel weighted as
  // redmean weighs it at the mean's red.
  uint64_t error() const {
    if (weight == 0) return 0;
    uint64_t red = rounded_mean(sum[0], weight);
    const uint64_t weights[3] = {1024 + 2 * red, 2048, 1534 - 2 * red};
    uint64_t total = 0;
    for (int c = 0; c < 3; ++c) total += weights[c] * (squares[c] - sum[c] * sum[c] / weight);
    return total;
  }
};

Moments moments_of(const Point* begin, const Point* end) {
  Moments moments;
  for (const Point* point = begin; point != end; ++point) moments.add(*point);
  return moments;
}

struct Box {
  size_t begin, end;
  uint64_t error;
};

// Splits `box` where the two halves' error is least, along whichever
// channel gives the least; false when it holds fewer than two colours.
bool split(std::vector<Point>& points, const Box& box, Box* low, Box* high) {
  if (box.end - box.begin < 2) return false;
  Point* first = points.data() + box.begin;
  Point* last = points.data() + box.end;
  Moments whole = moments_of(first, last);
  uint64_t best_error = UINT64_MAX;
  int best_channel = -1;
  size_t best_at = 0;
  for (int c = 0; c < 3; ++c) {
    std::sort(first, last, ByChannel{c});
    Moments below;
    for (Point* point = first; point + 1 != last; ++point) {
      below.add(*point);
      if (channel(point->colour, c) == channel(point[1].colour, c)) continue;
      uint64_t error = below.error() + whole.minus(below).error();
      if (error < best_error) {
        best_error = error;
        best_channel = c;
        best_at = static_cast<size_t>(point + 1 - points.data());
      }
    }
  }
  if (best_channel < 0) return false;
  std::sort(first, last, ByChannel{best_channel});
  *low = Box{box.begin, best_at, moments_of(first, points.data() + best_at).error()};
  *high = Box{best_at, box.end, moments_of(points.data() + best_at, last).error()};
  return true;
}

// The index of the nearest of `centres`; of two equally near, the first.
size_t nearest_centre(const std::vector<Rgb>& centres, Rgb colour) {
  size_t best = 0;
  uint32_t best_distance = distance(centres[0], colour);
  for (size_t i = 1; i < centres.size(); ++i) {
    uint32_t d = distance(centres[i], colour);
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

// Lloyd's k-means: each point to its nearest centre, each centre to the
// mean of its points, until nothing moves.
void refine(const std::vector<Point>& points, std::vector<Rgb>* centres) {
  for (int round = 0; round < kMostRounds; ++round) {
    std::vector<Moments> groups(centres->size());
    for (const Point& point : points) groups[nearest_centre(*centres, point.colour)].add(point);
    bool moved = false;
    for (size_t i = 0; i < centres->size(); ++i) {
      // A centre no point is nearest keeps its place.
      if (groups[i].weight == 0) continue;
      Rgb mean = groups[i].mean();
      moved |= mean != (*centres)[i];
      (*centres)[i] = mean;
    }
    if (!moved) return;
  }
}

// The weighted redmean error of the points, each at its nearest centre.
uint64_t total_error(const std::vector<Point>& points, const std::vector<Rgb>& centres) {
  uint64_t total = 0;
  for (const Point& point : points) {
    total += uint64_t{point.weight} * distance(centres[nearest_centre(centres, point.colour)], point.colour);
  }
  return total;
}

// k-means stops where no centre moving to its points' mean helps, which may
// leave a small vivid area (a red motorcycle in a grey street) merged into
// its neighbours while two centres share one broad area. So the group of
// most error is cut in two, one of the other centres gives up its place to
// the second half, and the trial refined again is kept when the whole
// error falls; until no trial helps.
void move_between_groups(const std::vector<Point>& points, std::vector<Rgb>* centres) {
  uint64_t error = total_error(points, *centres);
  for (int move = 0; move < kMostMoves; ++move) {
    std::vector<std::vector<Point>> groups(centres->size());
    std::vector<uint64_t> group_error(centres->size(), 0);
    for (const Point& point : points) {
      size_t at = nearest_centre(*centres, point.colour);
      groups[at].push_back(point);
      group_error[at] += uint64_t{point.weight} * distance((*centres)[at], point.colour);
    }
    size_t worst = static_cast<size_t>(std::max_element(group_error.begin(), group_error.end()) - group_error.begin());
    Box low, high;
    if (!split(groups[worst], Box{0, groups[worst].size(), 0}, &low, &high)) return;
    const Point* halves = groups[worst].data();
    Rgb low_mean = moments_of(halves + low.begin, halves + low.end).mean();
    Rgb high_mean = moments_of(halves + high.begin, halves + high.end).mean();
    std::vector<Rgb> best;
    for (size_t other = 0; other < centres->size(); ++other) {
      if (other == worst) continue;
      std::vector<Rgb> tried = *centres;
      tried[worst] = low_mean;
      tried[other] = high_mean;
      refine(points, &tried);
      uint64_t tried_error = total_error(points, tried);
      if (tried_error < error) {
        error = tried_error;
        best = tried;
      }
    }
    if (best.empty()) return;
    *centres = best;
  }
}

}  // namespace

uint64_t ColourQuantiser::working_bytes() {
  // The cells; as many colours counted, points made of them, and the same
  // points again in groups while moves are tried; the entry counts.
  return kCells * (sizeof(Cell) + sizeof(Counted) + 2 * sizeof(Point)) + 256 * sizeof(uint64_t) +
         kExactSlots * (sizeof(uint32_t) + sizeof(uint64_t));
}

std::string ColourQuantiser::begin(const PictureFacts& facts) {
  std::string refusal = size_refusal(facts.width, facts.height);
  if (!refusal.empty()) return refusal;
  try {
    facts_ = facts;
    std::vector<Cell>().swap(cells_);
    entry_counts_.assign(facts.palette.size(), 0);
    // An indexed picture is counted by entry alone.
    slot_salt_ = drawn_salt();
    exact_slot_bits_ = kFirstExactSlotBits;
    size_t slots = facts.palette.empty() ? size_t{1} << exact_slot_bits_ : 0;
    exact_keys_.assign(slots, 0);
    exact_counts_.assign(slots, 0);
    exact_used_ = 0;
    exact_overflowed_ = false;
  } catch (const std::bad_alloc&) {
    return kNotEnoughMemory;
  }
  return std::string();
}

void ColourQuantiser::count(Rgb colour) { cells_[cell_of(colour)].add(colour, 1); }

size_t ColourQuantiser::first_slot(uint32_t key) const {
  return static_cast<size_t>(mixed(key ^ slot_salt_) >> (64 - exact_slot_bits_));
}

void ColourQuantiser::count_exactly(Rgb colour) {
  uint32_t key = packed(colour) + 1;
  size_t slot = first_slot(key);
  for (; exact_keys_[slot] != 0; slot = (slot + 1) & (exact_keys_.size() - 1)) {
    if (exact_keys_[slot] == key) {
      ++exact_counts_[slot];
      return;
    }
  }
  // A photograph passes the bound within its first rows; from then on only
  // the cells count.
  if (exact_used_ == kExactColours) {
    fold_exact_into_cells();
    count(colour);
    return;
  }
  exact_keys_[slot] = key;
  exact_counts_[slot] = 1;
  ++exact_used_;
  if (exact_used_ * 2 > exact_keys_.size()) grow_exact_table();
}

void ColourQuantiser::insert_exactly(uint32_t key, uint64_t pixels) {
  size_t slot = first_slot(key);
  while (exact_keys_[slot] != 0) slot = (slot + 1) & (exact_keys_.size() - 1);
  exact_keys_[slot] = key;
  exact_counts_[slot] = pixels;
}

void ColourQuantiser::grow_exact_table() {
  ++exact_slot_bits_;
  std::vector<uint32_t> keys(size_t{1} << exact_slot_bits_, 0);
  std::vector<uint64_t> counts(keys.size(), 0);
  keys.swap(exact_keys_);
  counts.swap(exact_counts_);
  for (size_t slot = 0; slot < keys.size(); ++slot) {
    if (keys[slot] != 0) insert_exactly(keys[slot], counts[slot]);
  }
}

void ColourQuantiser::fold_exact_into_cells() {
  cells_.assign(kCells, Cell());
  for (const Counted& colour : exact_colours()) cells_[cell_of(colour.colour)].add(colour.colour, colour.count);
  exact_overflowed_ = true;
  std::vector<uint32_t>().swap(exact_keys_);
  std::vector<uint64_t>().swap(exact_counts_);
}

std::string ColourQuantiser::row(const uint8_t* pixels) {
  if (!facts_.palette.empty()) {
    // An index past the table is the mapping's to refuse, on the next pass.
    for (uint32_t x = 0; x < facts_.width; ++x) {
      if (pixels[x] < entry_counts_.size()) ++entry_counts_[pixels[x]];
    }
    return std::string();
  }
  try {
    for (uint32_t x = 0; x < facts_.width; ++x) {
      Rgb colour{pixels[3 * x], pixels[3 * x + 1], pixels[3 * x + 2]};
      if (exact_overflowed_) {
        count(colour);
      } else {
        count_exactly(colour);
      }
    }
  } catch (const std::bad_alloc&) {
    // The exact table grows, and the cells are made, as colours come.
    return kNotEnoughMemory;
  }
  return std::string();
}

std::vector<ColourQuantiser::Counted> ColourQuantiser::exact_colours() const {
  std::vector<Counted> colours;
  for (size_t slot = 0; slot < exact_keys_.size(); ++slot) {
    uint32_t key = exact_keys_[slot];
    if (key == 0) continue;
    uint32_t value = key - 1;
    colours.push_back(Counted{Rgb{static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                                  static_cast<uint8_t>(value)},
                              exact_counts_[slot]});
  }
  // In one order whatever the table's, so that both builds choose alike.
  std::sort(colours.begin(), colours.end(),
            [](const Counted& a, const Counted& b) { return packed(a.colour) < packed(b.colour); });
  return colours;
}

ColourQuantiser::Counted ColourQuantiser::mean_of(const Cell& cell) {
  return Counted{Rgb{rounded_mean(cell.red, cell.count), rounded_mean(cell.green, cell.count),
                     rounded_mean(cell.blue, cell.count)},
                 cell.count};
}

std::vector<ColourQuantiser::Counted> ColourQuantiser::cells_of(std::vector<Counted> colours) {
  std::sort(colours.begin(), colours.end(),
            [](const Counted& a, const Counted& b) { return cell_of(a.colour) < cell_of(b.colour); });
  std::vector<Counted> means;
  for (size_t first = 0; first < colours.size();) {
    Cell cell;
    size_t at = first;
    for (; at < colours.size() && cell_of(colours[at].colour) == cell_of(colours[first].colour); ++at) {
      cell.add(colours[at].colour, colours[at].count);
    }
    means.push_back(mean_of(cell));
    first = at;
  }
  return means;
}

std::vector<ColourQuantiser::Counted> ColourQuantiser::counted() const {
  std::vector<Counted> colours;
  if (!facts_.palette.empty()) {
    // Entries that repeat a colour are one colour.
    for (size_t entry = 0; entry < entry_counts_.size(); ++entry) {
      if (entry_counts_[entry] != 0) colours.push_back(Counted{facts_.palette[entry], entry_counts_[entry]});
    }
    std::sort(colours.begin(), colours.end(),
              [](const Counted& a, const Counted& b) { return packed(a.colour) < packed(b.colour); });
    size_t kept = 0;
    for (const Counted& colour : colours) {
      if (kept != 0 && colours[kept - 1].colour == colour.colour) {
        colours[kept - 1].count += colour.count;
      } else {
        colours[kept++] = colour;
      }
    }
    colours.resize(kept);
  } else {
    // A grey picture has at most 256 colours, which the exact table holds:
    // chosen among exactly, not by cell.
    std::vector<Counted> exact = exact_colours();
    bool grey = !exact_overflowed_ && std::all_of(exact.begin(), exact.end(), [](const Counted& colour) {
      return colour.colour.red == colour.colour.green && colour.colour.green == colour.colour.blue;
    });
    if (grey) return exact;
    if (exact_overflowed_) {
      for (const Cell& cell : cells_) {
        if (cell.count != 0) colours.push_back(mean_of(cell));
      }
    } else {
      colours = cells_of(exact);
    }
    // Colours that crowd into fewer cells than there are entries are
    // chosen among exactly, so that no entry is left unused while
    // colours go without one.
    if (colours.size() < layout::kPaletteEntries && !exact_overflowed_) colours = exact;
  }
  return colours;
}

int ColourQuantiser::choose(std::array<Rgb, 4>* colours) {
  std::vector<Counted> counts = counted();
  std::vector<Rgb> chosen;
  // Four or fewer to choose among are all kept: fewer than four cells give
  // way to the picture's exact colours, and four cells' means are what
  // cutting them into four boxes would give.
  if (counts.size() <= layout::kPaletteEntries) {
    for (const Counted& colour : counts) chosen.push_back(colour.colour);
  } else {
    uint64_t total = 0;
    for (const Counted& colour : counts) total += colour.count;
    int shift = 0;
    while ((total >> shift) > kMostWeight) ++shift;
    std::vector<Point> points;
    for (const Counted& colour : counts) {
      // A rare colour keeps a weight: it is still there to be met.
      points.push_back(Point{colour.colour, static_cast<uint32_t>(std::max<uint64_t>(1, colour.count >> shift))});
    }
    // The box of most error is cut until there are four.
    std::vector<Box> boxes = {Box{0, points.size(), moments_of(points.data(), points.data() + points.size()).error()}};
    while (boxes.size() < layout::kPaletteEntries) {
      size_t worst = boxes.size();
      for (size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].end - boxes[i].begin > 1 && (worst == boxes.size() || boxes[i].error > boxes[worst].error)) {
          worst = i;
        }
      }
      Box low, high;
      if (worst == boxes.size() || !split(points, boxes[worst], &low, &high)) break;
      boxes[worst] = low;
      boxes.push_back(high);
    }
    for (const Box& box : boxes) {
      chosen.push_back(moments_of(points.data() + box.begin, points.data() + box.end).mean());
    }
    refine(points, &chosen);
    move_between_groups(points, &chosen);
  }
  // An indexed picture whose every pixel lies past its own table counts
  // nothing; the mapping refuses it on the next pass, and until then it has
  // one colour, black, so that no palette is ever empty.
  if (chosen.empty()) chosen.push_back(Rgb{});
  std::sort(chosen.begin(), chosen.end(), darker);
  *colours = {};
  std::copy(chosen.begin(), chosen.end(), colours->begin());
  return static_cast<int>(chosen.size());
}

}  // namespace ce2bp::cli
