#include "cli/commands/file_examination.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "cli/batch/job_memory.h"
#include "cli/commands/picture_hash.h"
#include "cli/reading/input_file.h"
#include "cli/writing/file_bytes.h"
#include "cli/writing/padding_check.h"
#include "cli/writing/two_bit_writer.h"
#include "reader/bitmap_layout.h"
#include "reader/byte_order.h"
#include "reader/picture_size.h"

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

constexpr size_t kBlockBytes = 1 << 16;

// The check for the rows the first `count` bytes of a 2bp describe; none
// when they describe no bottom-up picture the plug-in decodes, which is no
// canonical 2bp anyway.
std::optional<PaddingCheck> padding_check_of(const uint8_t* leading, size_t count) {
  if (count < layout::kHeadersAndPaletteBytes) return std::nullopt;
  int32_t width = load_i32le(leading + layout::kWidthOffset);
  int32_t height = load_i32le(leading + layout::kHeightOffset);
  if (height <= 0 || check_picture_size(width, height) != DecodeStatus::Ok) return std::nullopt;
  return PaddingCheck(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

bool file_padding_clear(const std::string& path, const uint8_t* leading) {
  std::optional<PaddingCheck> check = padding_check_of(leading, layout::kHeadersAndPaletteBytes);
  FileBytes bytes;
  if (!check || !bytes.open(path).empty()) return false;
  std::vector<uint8_t> block(kBlockBytes);
  for (uint64_t at = 0; at < bytes.size() && check->clear(); at += block.size()) {
    size_t count = static_cast<size_t>(std::min<uint64_t>(block.size(), bytes.size() - at));
    if (!bytes.read_at(at, block.data(), count)) return false;
    check->feed(at, block.data(), count);
  }
  return check->clear();
}

}  // namespace

FileReport examine(const PluginHost& host, const std::string& path, MemoryBudget* hash_budget) {
  FileReport report;
  report.path = path;
  InputFile input;
  // Without a hash only the headers and palette are kept; the rows of a
  // stream are looked at as they pass, for their padding bits.
  StreamRule rule = [&host, hash_budget](const uint8_t (&leading)[layout::kHeadersAndPaletteBytes])
      -> std::optional<StreamKeeping> {
    if (!host.supports(leading)) return std::nullopt;
    if (hash_budget == nullptr) return layout::kHeadersAndPaletteBytes;
    return two_bit_keeping(leading);
  };
  std::optional<PaddingCheck> padding;
  bool streamed = false;
  input.watch_stream([&](uint64_t offset, const uint8_t* data, size_t count) {
    if (offset == 0) padding = padding_check_of(data, count);
    streamed = true;
    if (padding) padding->feed(offset, data, count);
  });
  report.error = input.open(path, rule);
  if (!report.error.empty()) return report;
  // A stream's size is all of it, and its rows are seen for their padding.
  input.drain();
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
  report.canonical = is_canonical_2bp(probe.leading, probe.size) &&
                     (streamed ? padding && padding->clear() : file_padding_clear(input.plugin_name(), probe.leading));
  if (report.error.empty() && hash_budget != nullptr) {
    MemoryBudget::Ticket ticket(*hash_budget, decode_memory(probe));
    DecodedPicture picture;
    report.error = host.decode(input.plugin_name(), probe, &picture);
    try {
      if (report.error.empty()) report.error = picture_hash(picture, &report.hash);
    } catch (const std::bad_alloc&) {
      report.error = kNotEnoughMemory;  // the digest's state, beside the blocks
    }
  }
  return report;
}

}  // namespace ce2bp::cli
