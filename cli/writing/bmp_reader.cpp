// ce2bp's own BMP reader: the plan of bmp_header.h, then one stored row at
// a time, read from where the plan says it lies, top row first whatever
// order the file keeps them in.
#include <new>
#include <vector>

#include "cli/terminal/refusal_words.h"
#include "cli/writing/bmp_header.h"
#include "cli/writing/picture_readers.h"
#include "cli/writing/pixel_rules.h"
#include "reader/byte_order.h"

namespace ce2bp::cli {

namespace {

// Converts one stored row to the form sinks take: one index byte a pixel for Indexed, three colour
// bytes otherwise. `in` must hold a full stride, and `out` the width or three times the width to
// match.
void neutral_row(const BmpPlan& plan, const uint8_t* in, Rgb background, uint8_t* out) {
  uint32_t width = plan.width;
  switch (plan.pixels) {
    case BmpPlan::Pixels::Indexed: {
      for (uint32_t x = 0; x < width; ++x) out[x] = packed_value(in, x, plan.bit_count);
      return;
    }
    case BmpPlan::Pixels::Rgb555:
    case BmpPlan::Pixels::Rgb565:
      for (uint32_t x = 0; x < width; ++x, out += 3) {
        uint32_t value = load_u16le(in + 2 * x);
        put_colour(out, plan.pixels == BmpPlan::Pixels::Rgb555 ? from_rgb555(value) : from_rgb565(value));
      }
      return;
    case BmpPlan::Pixels::Bgr:
    case BmpPlan::Pixels::Bgrx:
    case BmpPlan::Pixels::Bgra: {
      size_t step = plan.pixels == BmpPlan::Pixels::Bgr ? 3 : 4;
      for (uint32_t x = 0; x < width; ++x, in += step, out += 3) {
        Rgb colour{in[2], in[1], in[0]};
        // Full alpha leaves the colour as it is, so only other values are blended with the
        // background. The fourth byte of Bgrx is stepped over unread.
        if (plan.pixels == BmpPlan::Pixels::Bgra && in[3] != 255) colour = composite(colour, in[3], background);
        put_colour(out, colour);
      }
      return;
    }
  }
}

}  // namespace

std::string read_bmp(const ByteSource& bytes, Rgb background, RowSink& sink) {
  BmpPlan plan;
  std::string error = plan_bmp(bytes, &plan);
  if (!error.empty()) return error;
  // Comes before the row buffers are made, so a picture the sink refuses for its size costs no
  // memory for them.
  error = sink.begin(facts_of(plan));
  if (!error.empty()) return error;
  std::vector<uint8_t> stored, neutral;
  try {
    stored.resize(static_cast<size_t>(plan.stride));
    neutral.resize(row_elements<uint8_t>(plan.width, plan.pixels == BmpPlan::Pixels::Indexed ? 1 : 3));
  } catch (const std::bad_alloc&) {
    return kNotEnoughMemory;
  }
  for (uint32_t top = 0; top < plan.rows; ++top) {
    // A bottom-up file stores its last row first: of 3 rows, the top one is stored row 2.
    uint32_t row = plan.top_down ? top : plan.rows - 1 - top;
    // plan_bmp found room for all rows within the file's length, so a read that fails now is put
    // down to a change since then.
    if (!bytes.read_at(plan.pixel_offset + row * plan.stride, stored.data(), stored.size())) {
      return "file changed while it was read";
    }
    neutral_row(plan, stored.data(), background, neutral.data());
    error = sink.row(neutral.data());
    if (!error.empty()) return error;
  }
  return std::string();
}

}  // namespace ce2bp::cli
