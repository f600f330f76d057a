/*
 * Sorts inputs by what input_kind finds in their leading bytes, not by their names. The first two
 * functions choose an output format and decide what a walk takes. The third builds a rule that is
 * run later on a stream's leading bytes and answers how much to keep, with a refusal where the
 * headers already show one.
 */
#include "cli/batch/input_routes.h"

#include <memory>

#include "cli/system/system.h"
#include "cli/writing/bmp_header.h"
#include "cli/writing/input_kind.h"
#include "cli/writing/png_stream_end.h"
#include "cli/writing/two_bit_writer.h"
#include "reader/byte_order.h"

namespace ce2bp::cli {

OutputFormat output_format_following(const PluginHost& host, const InputProbe& probe) {
  InputKind kind = input_kind(host, probe.leading, probe.size);
  return kind == InputKind::Png || kind == InputKind::Bmp ? OutputFormat::TwoBit : OutputFormat::Bmp;
}

bool walk_takes(const PluginHost& host, const InputProbe& probe, const std::optional<OutputFormat>& format) {
  InputKind kind = input_kind(host, probe.leading, probe.size);
  // An empty format is unequal to TwoBit, so a walk without one takes 2bp files.
  if (format == OutputFormat::TwoBit) return kind == InputKind::Png || kind == InputKind::Bmp;
  return kind == InputKind::TwoBit;
}

StreamRule convert_stream_rule(const PluginHost& host, const std::optional<OutputFormat>& format) {
  // No format counts as 2bp here, since output_format_following gives a PNG or BMP that output.
  bool to_two_bit = !format || format == OutputFormat::TwoBit;
  // The rule holds the host by reference, so the host must outlive it.
  return [&host, to_two_bit](const uint8_t (&leading)[layout::kHeadersAndPaletteBytes]) -> std::optional<StreamKeeping> {
    switch (input_kind(host, leading, layout::kHeadersAndPaletteBytes)) {
      case InputKind::TwoBit: return two_bit_keeping(leading);
      // A PNG ends with its IEND chunk, which its start cannot tell.
      case InputKind::Png: {
        if (!to_two_bit) return std::nullopt;
        // Shared, because the parser must outlive this call and keep its place from one feed to
        // the next, also when the callback is copied.
        auto end = std::make_shared<PngStreamEnd>(leading, layout::kHeadersAndPaletteBytes);
        StreamKeeping keeping(UINT64_MAX);
        keeping.refusal = end->refusal();
        keeping.end = [end](uint64_t offset, const uint8_t* data, size_t count, uint64_t* at) {
          return end->feed(offset, data, count, at);
        };
        return keeping;
      }
      case InputKind::Bmp: {
        if (!to_two_bit) return std::nullopt;
        int64_t width = load_i32le(leading + layout::kWidthOffset);
        int64_t height = load_i32le(leading + layout::kHeightOffset);
        uint16_t bits = load_u16le(leading + layout::kBitCountOffset);
        // Sizes and depths that give no usable row length or count keep the headers alone.
        // INT32_MIN is turned away because its positive counterpart does not fit 32 bits.
        if (width <= 0 || height == 0 || height == INT32_MIN || bits == 0 || bits > 32) {
          return layout::kHeadersAndPaletteBytes;
        }
        // Headers claiming 2^31 - 1 squared would have gigabytes copied
        // before the size rule refused them.
        StreamKeeping keeping(0);
        keeping.refusal = size_refusal(static_cast<uint64_t>(width), static_cast<uint64_t>(height < 0 ? -height : height));
        uint64_t stride = bmp_stride(static_cast<uint64_t>(width), bits);
        uint64_t rows_at = load_u32le(leading + layout::kOffBitsOffset);
        // Rows at byte 54 with a stride of 300 and 10 rows give 54 + 3000 = 3054 bytes to keep.
        keeping.keep = rows_at + stride * layout::row_count(static_cast<int32_t>(height));
        // A refusal for size stands; the rows' offset is judged only when the size passed.
        if (keeping.refusal.empty()) {
          std::string far = far_rows_refusal(rows_at);
          if (!far.empty()) keeping.refusal = "cannot be a 2bp: " + far;
        }
        return keeping;
      }
      case InputKind::Other: break;
    }
    return std::nullopt;
  };
}

}  // namespace ce2bp::cli
