#include "cli/batch/input_routes.h"

#include "cli/system/system.h"
#include "cli/writing/input_kind.h"
#include "reader/byte_order.h"
#include "reader/decoder.h"

namespace ce2bp::cli {

OutputFormat output_format_following(const PluginHost& host, const std::string& path) {
  CheckedFile file;
  InputProbe probe = file.open(path);
  InputKind kind = input_kind(host, probe.leading, probe.size);
  return kind == InputKind::Png || kind == InputKind::Bmp ? OutputFormat::TwoBit : OutputFormat::Bmp;
}

bool walk_takes(const PluginHost& host, const InputProbe& probe, const std::optional<OutputFormat>& format) {
  InputKind kind = input_kind(host, probe.leading, probe.size);
  if (format == OutputFormat::TwoBit) return kind == InputKind::Png || kind == InputKind::Bmp;
  return kind == InputKind::TwoBit;
}

StreamRule convert_stream_rule(const PluginHost& host, const std::optional<OutputFormat>& format) {
  bool to_two_bit = !format || format == OutputFormat::TwoBit;
  return [&host, to_two_bit](const uint8_t (&leading)[layout::kHeadersAndPaletteBytes]) -> std::optional<uint64_t> {
    switch (input_kind(host, leading, layout::kHeadersAndPaletteBytes)) {
      case InputKind::TwoBit: return stored_extent(leading);
      // A PNG ends with its IEND chunk, which its start cannot tell.
      case InputKind::Png: return to_two_bit ? std::optional<uint64_t>(UINT64_MAX) : std::nullopt;
      case InputKind::Bmp: {
        if (!to_two_bit) return std::nullopt;
        int64_t width = load_i32le(leading + layout::kWidthOffset);
        int64_t height = load_i32le(leading + layout::kHeightOffset);
        uint16_t bits = load_u16le(leading + layout::kBitCountOffset);
        if (width <= 0 || height == 0 || height == INT32_MIN || bits == 0 || bits > 32) {
          return layout::kHeadersAndPaletteBytes;
        }
        uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
        return uint64_t{load_u32le(leading + layout::kOffBitsOffset)} + stride * layout::row_count(static_cast<int32_t>(height));
      }
      case InputKind::Other: break;
    }
    return std::nullopt;
  };
}

}  // namespace ce2bp::cli
