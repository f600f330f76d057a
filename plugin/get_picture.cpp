#include "platform/cpu_features.h"
#include "plugin/entry_points.h"
#include "plugin/owned_blocks.h"
#include "plugin/picture_source.h"
#include "plugin/result_codes.h"
#include "plugin/source_kind.h"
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
  return platform::processor_has_sse2() ? WideningPath::Sse2 : WideningPath::Scalar;
}

int32_t decode_file(OpenedFile& file, LocalMemoryHandle* header_slot, LocalMemoryHandle* bits_slot) {
  uint64_t bytes_present = file.bytes_from_start();
  HeadersAndPalette headers_and_palette;
  if (file.read(headers_and_palette, sizeof headers_and_palette) < sizeof headers_and_palette) {
    return ResultBrokenData;
  }
  DecodePlan plan;
  DecodeStatus status = plan_decode(headers_and_palette, bytes_present, &plan);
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
  if (!fill_header_block(headers_and_palette, {header, kHeaderBlockBytes}) ||
      !widen_rows(plan, {scratch, plan.scratch_bytes}, {bits, plan.bits_bytes}, widening_path())) {
    return ResultBrokenData;
  }

  *header_slot = header_block.hand_over();
  *bits_slot = bits_block.hand_over();
  return ResultOk;
}

}  // namespace

}  // namespace ce2bp

// Decodes a 2-bit picture file into a 4-bit DIB: a 104-byte header block
// and a bits block of moveable local memory, handed to the host unlocked
// through the two slots on ResultOk. On every other result the slots keep
// their contents and nothing stays allocated or open. The progress callback
// is never called and its data never read.
extern "C" int32_t CE2BP_API GetPicture(const char* source, int32_t offset_or_length, uint32_t flags,
                                        LocalMemoryHandle* header_slot, LocalMemoryHandle* bits_slot,
                                        ProgressCallback, int32_t) {
  using namespace ce2bp;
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
