#include "plugin/picture_info.h"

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
  if (picture == nullptr || available < static_cast<int32_t>(layout::kHeaderBytes)) {
    return ResultBrokenData;
  }
  write_picture_info(picture + layout::kInfoHeaderOffset, record);
  return ResultOk;
}

int32_t info_from_file(const char* path, int32_t start, uint8_t* record) {
  OpenedFile file;
  if (!file.open_at(path, start)) return ResultFileError;
  uint8_t headers[layout::kHeaderBytes];
  // A short file, or a start offset at or past its end, would otherwise
  // report a width and height that never came from the file.
  if (file.read(headers, sizeof headers) < sizeof headers) return ResultBrokenData;
  write_picture_info(headers + layout::kInfoHeaderOffset, record);
  return ResultOk;
}

}  // namespace

int32_t get_picture_info(const char* source, int32_t offset_or_length, uint32_t flags,
                         uint8_t* record) {
  SourceKind kind = decode_source_kind(flags);
  if (kind == SourceKind::Unsupported) return ResultUnsupportedSource;
  if (record == nullptr) return ResultBrokenData;
  if (kind == SourceKind::SourceMemory) {
    return info_from_memory(reinterpret_cast<const uint8_t*>(source), offset_or_length, record);
  }
  return info_from_file(source, offset_or_length, record);
}

}  // namespace ce2bp
