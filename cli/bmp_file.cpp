#include "cli/bmp_file.h"

#include "reader/byte_order.h"

namespace ce2bp::cli {

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr size_t kInfoSizeAt = 0;
constexpr size_t kSizeImageAt = 20;

}  // namespace

std::vector<uint8_t> encode_bmp(const Picture& picture) {
  std::vector<uint8_t> file(kFileHeaderBytes, 0);
  file[0] = 'B';
  file[1] = 'M';
  uint32_t pixels_at = static_cast<uint32_t>(kFileHeaderBytes + picture.header.size());
  store_u32le(&file[2], static_cast<uint32_t>(pixels_at + picture.bits.size()));
  store_u32le(&file[10], pixels_at);
  file.insert(file.end(), picture.header.begin(), picture.header.end());
  // The header block keeps the source's biSize and biSizeImage, which
  // describe the 2-bit file. A viewer that trusts biSize to find the colour
  // table needs it to say 40, and biSizeImage must count the 4-bit rows.
  store_u32le(&file[kFileHeaderBytes + kInfoSizeAt], kInfoHeaderBytes);
  store_u32le(&file[kFileHeaderBytes + kSizeImageAt], static_cast<uint32_t>(picture.bits.size()));
  file.insert(file.end(), picture.bits.begin(), picture.bits.end());
  return file;
}

}  // namespace ce2bp::cli
