#include "plugin/entry_points.h"
#include "plugin/picture_source.h"
#include "plugin/result_codes.h"
#include "plugin/source_kind.h"
#include "reader/bitmap_layout.h"
#include "reader/picture_info.h"

namespace ce2bp {

namespace {

int32_t info_from_memory(const uint8_t* picture, int32_t available, uint8_t* record) {
  // The count is the limit of what may be read: a picture of fewer than 54
  // bytes has no complete info header to report from.
  if (picture == nullptr || available < static_cast<int32_t>(layout::kFileAndInfoHeaderBytes)) {
    return ResultBrokenData;
  }
  write_picture_info(picture + layout::kInfoHeaderOffset, record);
  return ResultOk;
}

int32_t info_from_file(const char* path, int32_t start, uint8_t* record) {
  OpenedFile file;
  if (!file.open_at(path, start)) return ResultFileError;
  uint8_t file_and_info_header[layout::kFileAndInfoHeaderBytes];
  // A short file, or a start offset at or past its end, would otherwise
  // report a width and height that never came from the file.
  if (file.read(file_and_info_header, sizeof file_and_info_header) < sizeof file_and_info_header) {
    return ResultBrokenData;
  }
  write_picture_info(file_and_info_header + layout::kInfoHeaderOffset, record);
  return ResultOk;
}

}  // namespace

}  // namespace ce2bp

// Reports a picture's size in the host's 26-byte record, from a file at a
// start offset or from memory. The record is written only on ResultOk.
extern "C" int32_t CE2BP_API GetPictureInfo(const char* source, int32_t offset_or_length,
                                            uint32_t flags, PictureInfoRecord* record) {
  using namespace ce2bp;
  SourceKind kind = decode_source_kind(flags);
  if (kind == SourceKind::Unsupported) return ResultUnsupportedSource;
  if (record == nullptr) return ResultBrokenData;
  if (kind == SourceKind::SourceMemory) {
    return info_from_memory(reinterpret_cast<const uint8_t*>(source), offset_or_length, record->bytes);
  }
  return info_from_file(source, offset_or_length, record->bytes);
}
