#include "cli/commands/file_examination.h"

#include <new>

#include "cli/batch/job_memory.h"
#include "cli/commands/picture_hash.h"
#include "cli/reading/input_file.h"
#include "cli/writing/file_bytes.h"
#include "cli/writing/two_bit_writer.h"
#include "reader/bitmap_layout.h"
#include "reader/byte_order.h"
#include "reader/decoder.h"

namespace ce2bp::cli {

namespace {

HeaderFields header_fields(const InputProbe& probe) {
  HeaderFields fields;
  const uint8_t* at = probe.leading;
  fields.bytes_present = probe.size;
  fields.off_bits = load_u32le(at + layout::kOffBitsOffset);
  fields.width = load_i32le(at + layout::kWidthOffset);
  fields.height = load_i32le(at + layout::kHeightOffset);
  fields.size_image = load_u32le(at + layout::kSizeImageOffset);
  fields.x_pixels_per_metre = load_i32le(at + layout::kXPelsPerMeterOffset);
  fields.y_pixels_per_metre = load_i32le(at + layout::kYPelsPerMeterOffset);
  fields.colours_used = load_u32le(at + layout::kClrUsedOffset);
  fields.colours_important = load_u32le(at + layout::kClrImportantOffset);
  return fields;
}

}  // namespace

FileReport examine(const PluginHost& host, const std::string& path, MemoryBudget* hash_budget) {
  FileReport report;
  report.path = path;
  InputFile input;
  // The rows are kept too: whether the file is canonical depends on their
  // padding bits.
  StreamRule rule = [&host](const uint8_t (&leading)[layout::kHeadersAndPaletteBytes]) -> std::optional<uint64_t> {
    if (!host.supports(leading)) return std::nullopt;
    return stored_extent(leading);
  };
  report.error = input.open(path, rule);
  if (!report.error.empty()) return report;
  const InputProbe& probe = input.probe();
  report.file_size = probe.size;
  report.supported = host.supports(probe.leading);
  if (!report.supported) return report;
  report.headers = header_fields(probe);
  // Nothing is decoded for the size: the plug-in reports it, and the
  // headers the command read say whether the picture could be decoded.
  report.error = decode_refusal(probe);
  if (report.error.empty()) {
    report.error = host.picture_size(input.plugin_name(), probe, &report.width, &report.height);
  }
  for (size_t i = 0; i < layout::kPaletteEntries; ++i) {
    report.palette[i] = from_rgb_quad(probe.leading + layout::kPaletteOffset + layout::kRgbQuadBytes * i);
  }
  FileBytes bytes;
  report.canonical = bytes.open(input.plugin_name()).empty() && is_canonical_2bp(bytes, probe.size);
  if (report.error.empty() && hash_budget != nullptr) {
    MemoryBudget::Ticket ticket(*hash_budget, decode_memory(probe));
    DecodedPicture picture;
    report.error = host.decode(input.plugin_name(), probe, &picture);
    try {
      if (report.error.empty()) report.hash = picture_hash(picture);
    } catch (const std::bad_alloc&) {
      report.error = kNotEnoughMemory;  // its row of colours, beside the blocks
    }
  }
  return report;
}

}  // namespace ce2bp::cli
