/*
 * Sorts an input by its leading bytes into 2bp, PNG, BMP or neither, and lets that kind settle the
 * default output format, what a walk picks up, how much of a stream is kept and how much memory a
 * job is expected to need. The conversion passes rows from the reader for that kind into one
 * palette mapping, built over the caller's picture, and finishes the mapping only when the reader
 * reported no error.
 */
#include "cli/two_bit_conversion.h"

#include <new>

#include "cli/decoded_picture_rows.h"
#include "cli/file_bytes.h"
#include "cli/palette_mapping.h"
#include "cli/picture_readers.h"
#include "cli/png_header.h"
#include "cli/system.h"
#include "reader/byte_order.h"
#include "reader/decoder.h"
#include "reader/picture_size.h"

namespace ce2bp::cli {

namespace {

// The size the headers claim, unchecked.
void claimed_size(InputKind kind, const uint8_t* leading, int64_t* width, int64_t* height) {
  // PNG sizes are big-endian and unsigned, BMP sizes little-endian and signed, with a negative
  // height for rows stored top first; 64 bits hold both ranges.
  if (kind == InputKind::Png) {
    *width = load_u32be(leading + kIhdrWidthAt);
    *height = load_u32be(leading + kIhdrHeightAt);
  } else {
    *width = load_i32le(leading + layout::kWidthOffset);
    *height = load_i32le(leading + layout::kHeightOffset);
  }
}

}  // namespace

InputKind input_kind(const PluginHost& host, const uint8_t* leading, uint64_t size) {
  // The order matters: a 2bp is itself a BMP, so the plug-in is asked before the general test,
  // which could take it for an ordinary one.
  if (host.supports(leading)) return InputKind::TwoBit;
  if (looks_like_png(leading, size)) return InputKind::Png;
  if (looks_like_bmp(leading, size)) return InputKind::Bmp;
  return InputKind::Other;
}

OutputFormat output_format_following(const PluginHost& host, const std::string& path) {
  CheckedFile file;
  InputProbe probe = file.open(path);
  InputKind kind = input_kind(host, probe.leading, probe.size);
  return kind == InputKind::Png || kind == InputKind::Bmp ? OutputFormat::TwoBit : OutputFormat::Bmp;
}

bool walk_takes(const PluginHost& host, const InputProbe& probe, const std::optional<OutputFormat>& format) {
  InputKind kind = input_kind(host, probe.leading, probe.size);
  // An empty `format` does not equal TwoBit, so without --to a walk takes 2bp files alone,
  // although output_format_following would give a PNG a 2bp.
  if (format == OutputFormat::TwoBit) return kind == InputKind::Png || kind == InputKind::Bmp;
  return kind == InputKind::TwoBit;
}

StreamRule convert_stream_rule(const PluginHost& host, const std::optional<OutputFormat>& format) {
  bool to_two_bit = !format || format == OutputFormat::TwoBit;
  // `host` is captured by reference and must outlive the returned rule.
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
        // These limits also keep the sum below within 64 bits: at most 32 bits a pixel holds the
        // stride under 2^33, and the row count stays under 2^31.
        if (width <= 0 || height == 0 || height == INT32_MIN || bits == 0 || bits > 32) {
          return layout::kHeadersAndPaletteBytes;
        }
        // Rounds a row up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) /
        // 32 gives 8 words, so 32 bytes.
        uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
        return uint64_t{load_u32le(leading + layout::kOffBitsOffset)} + stride * layout::row_count(static_cast<int32_t>(height));
      }
      case InputKind::Other: break;
    }
    return std::nullopt;
  };
}

uint64_t memory_for_2bp(const PluginHost& host, const InputProbe& probe) {
  InputKind kind = input_kind(host, probe.leading, probe.size);
  int64_t width = 0, height = 0;
  claimed_size(kind, probe.leading, &width, &height);
  // Refused by the size rule before anything is kept.
  if (check_picture_size(width, height) != DecodeStatus::Ok) return 0;
  uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
  // The 2bp's rows, a reader's neutral row (three bytes a pixel) and what
  // the palette mapping holds.
  uint64_t need = static_cast<uint64_t>(layout::src_stride(width)) * rows + static_cast<uint64_t>(width) * 3 +
                  PaletteMapping::working_bytes(static_cast<uint32_t>(width));
  DecodePlan plan;
  // A 2bp input is decoded in full while the new rows are built, so its scratch and decoded bits
  // count on top; if no plan can be made, nothing is added.
  if (kind == InputKind::TwoBit && plan_decode(probe.leading, probe.size, &plan) == DecodeStatus::Ok) {
    need += uint64_t{plan.scratch_bytes} + plan.bits_bytes;
  }
  return need;
}

std::string make_2bp(const PluginHost& host, const InputFile& input, const PaletteChoice& choice,
                     TwoBitPicture* picture) {
  PaletteMapping mapping(choice, picture);
  std::string error;
  InputKind kind = input_kind(host, input.probe().leading, input.probe().size);
  // Rows are kept as they come; a picture larger than memory fails here,
  // whichever reader was at work.
  try {
    switch (kind) {
      case InputKind::TwoBit: {
        DecodedPicture decoded;
        error = host.decode(input.plugin_name(), input.probe(), &decoded);
        if (error.empty()) error = deliver_rows(decoded, mapping);
        break;
      }
      case InputKind::Png:
      case InputKind::Bmp: {
        FileBytes bytes;
        error = bytes.open(input.plugin_name());
        if (error.empty()) {
          error = kind == InputKind::Png ? read_png(bytes, choice.background, mapping)
                                         : read_bmp(bytes, choice.background, mapping);
        }
        break;
      }
      case InputKind::Other: return "not a 2bp, PNG or BMP picture";
    }
  } catch (const std::bad_alloc&) {
    return kNotEnoughMemory;
  }
  // Reached with an empty error only after every row was delivered, so a mapping that got part of
  // a picture is never finished.
  if (error.empty()) error = mapping.finish();
  return error;
}

}  // namespace ce2bp::cli
