#include "cli/batch/job_memory.h"

#include "cli/reading/png_layout.h"
#include "cli/reading/png_writer.h"
#include "cli/writing/bmp_header.h"
#include "cli/writing/colour_quantiser.h"
#include "cli/writing/input_kind.h"
#include "cli/writing/palette_mapping.h"
#include "cli/writing/png_header.h"
#include "reader/byte_order.h"
#include "reader/decoder.h"
#include "reader/picture_size.h"

namespace ce2bp::cli {

namespace {

// Besides the picture a job holds its output's buffer and, for a PNG, the
// encoder's state.
constexpr uint64_t kJobOverheadBytes = 1 << 20;

// The plug-in's two blocks for a planned 2bp.
uint64_t blocks_of(const DecodePlan& plan) { return uint64_t{plan.scratch_bytes} + plan.bits_bytes; }

// The size the headers claim, unchecked.
void claimed_size(InputKind kind, const uint8_t* leading, int64_t* width, int64_t* height) {
  if (kind == InputKind::Png) {
    *width = load_u32be(leading + kIhdrWidthAt);
    *height = load_u32be(leading + kIhdrHeightAt);
  } else {
    *width = load_i32le(leading + layout::kWidthOffset);
    *height = load_i32le(leading + layout::kHeightOffset);
  }
}

// Making a 2bp holds the 2bp's own rows, a reader's neutral row (three
// bytes a pixel), what the palette mapping holds, the colours counted when
// the palette is chosen and, for a 2bp input, the plug-in's blocks, for a
// BMP the row as stored (a 32-bit strip's is larger than the rest of the
// job), for a PNG what libpng and the reader hold.
uint64_t memory_for_2bp(const PluginHost& host, const InputProbe& probe, const PaletteChoice& choice) {
  InputKind kind = input_kind(host, probe.leading, probe.size);
  int64_t width = 0, height = 0;
  claimed_size(kind, probe.leading, &width, &height);
  // Refused by the size rule before anything is kept.
  if (check_picture_size(width, height) != DecodeStatus::Ok) return 0;
  uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
  uint64_t need = static_cast<uint64_t>(layout::src_stride(width)) * rows + static_cast<uint64_t>(width) * 3 +
                  PaletteMapping::working_bytes(static_cast<uint32_t>(width), choice.dither);
  if (choice.kind == PaletteChoice::Kind::Choose) need += ColourQuantiser::working_bytes();
  if (kind == InputKind::TwoBit) need += decode_memory(probe);
  if (kind == InputKind::Bmp) {
    need += bmp_stride(static_cast<uint64_t>(width), load_u16le(probe.leading + layout::kBitCountOffset));
  }
  if (kind == InputKind::Png) need += png_reading_bytes(probe.leading + kIhdrFieldsAt);
  return need;
}

}  // namespace

uint64_t decode_memory(const InputProbe& probe) {
  DecodePlan plan;
  return plan_decode(probe.leading, probe.size, &plan) == DecodeStatus::Ok ? blocks_of(plan) : 0;
}

uint64_t job_memory(const PluginHost& host, OutputFormat format, const InputProbe& probe,
                    const PaletteChoice& choice) {
  if (format == OutputFormat::TwoBit) return memory_for_2bp(host, probe, choice) + kJobOverheadBytes;
  DecodePlan plan;
  if (plan_decode(probe.leading, probe.size, &plan) != DecodeStatus::Ok) return kJobOverheadBytes;
  uint64_t need = blocks_of(plan);
  if (format == OutputFormat::Png) {
    uint32_t width = static_cast<uint32_t>(load_i32le(probe.leading + layout::kWidthOffset));
    need += png_writer_memory(width, plan.rows);
  }
  return need + kJobOverheadBytes;
}

}  // namespace ce2bp::cli
