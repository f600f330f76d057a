#include "plugin/get_picture.h"

#include "plugin/owned_blocks.h"
#include "plugin/picture_source.h"
#include "plugin/result_codes.h"
#include "plugin/source_kind.h"
#include "plugin/windows_services.h"
#include "reader/bitmap_layout.h"
#include "reader/decoder.h"

namespace ce2bp {

namespace {

int32_t result_for(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::Ok: return ResultOk;
    case DecodeStatus::HeadersTruncated:
    case DecodeStatus::PaletteTruncated:
    case DecodeStatus::WidthNotPositive:
    case DecodeStatus::HeightZero:
    case DecodeStatus::HeightWithoutMagnitude:
    case DecodeStatus::BlockTooLarge:
    case DecodeStatus::PixelsTruncated: return ResultBrokenData;
  }
  return ResultBrokenData;
}

WideningPath widening_path() {
#ifdef _WIN32
  // Every processor that runs current 32-bit Windows has SSE2, but the DLL
  // is built for any i686, so ask.
  return IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) ? WideningPath::Sse2
                                                                      : WideningPath::Scalar;
#else
  return WideningPath::Sse2;  // part of the x86-64 baseline
#endif
}

int32_t decode_file(OpenedFile& file, LocalMemoryHandle* header_slot, LocalMemoryHandle* bits_slot) {
  uint64_t bytes_present = file.bytes_from_start();
  uint8_t headers[layout::kHeaderAndPaletteBytes];
  if (file.read(headers, sizeof headers) < sizeof headers) return ResultBrokenData;
  DecodePlan plan;
  DecodeStatus status = plan_decode(headers, bytes_present, &plan);
  if (status != DecodeStatus::Ok) return result_for(status);

  MoveableBlock header_block;
  ScratchBlock scratch_block;
  MoveableBlock bits_block;
  uint8_t* header = header_block.allocate_locked(kHeaderBlockBytes);
  if (header == nullptr) return ResultOutOfMemory;
  uint8_t* scratch = scratch_block.allocate(plan.scratch_bytes);
  if (scratch == nullptr) return ResultOutOfMemory;
  uint8_t* bits = bits_block.allocate_locked(plan.bits_bytes);
  if (bits == nullptr) return ResultOutOfMemory;

  // The size was checked before allocating; a file that shrank since then
  // must not hand the host rows of stale heap bytes.
  if (!file.seek_from_start(plan.pixel_offset) ||
      file.read(scratch, plan.bytes_to_read) < plan.bytes_to_read) {
    return ResultBrokenData;
  }
  fill_header_block(headers, header);
  widen_rows(plan, scratch, bits, widening_path());

  *header_slot = header_block.hand_over();
  *bits_slot = bits_block.hand_over();
  return ResultOk;
}

}  // namespace

int32_t get_picture(const char* source, int32_t offset_or_length, uint32_t flags,
                    LocalMemoryHandle* header_slot, LocalMemoryHandle* bits_slot) {
  switch (decode_source_kind(flags)) {
    case SourceKind::SourceMemory: return ResultNotImplemented;
    case SourceKind::Unsupported: return ResultUnsupportedSource;
    case SourceKind::SourceFile: break;
  }
  if (header_slot == nullptr || bits_slot == nullptr) return ResultBrokenData;
  OpenedFile file;
  if (!file.open_at(source, offset_or_length)) return ResultFileError;
  return decode_file(file, header_slot, bits_slot);
}

}  // namespace ce2bp
