#include "cli/bmp_file.h"

namespace ce2bp::cli {

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr size_t kInfoSizeAt = 0;
constexpr size_t kSizeImageAt = 20;

void put_u32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<uint8_t> encode_bmp(const Picture& picture) {
  std::vector<uint8_t> file(kFileHeaderBytes, 0);
  file[0] = 'B';
  file[1] = 'M';
  uint32_t pixels_at = static_cast<uint32_t>(kFileHeaderBytes + picture.header.size());
  put_u32(file, 2, static_cast<uint32_t>(pixels_at + picture.bits.size()));
  put_u32(file, 10, pixels_at);
  file.insert(file.end(), picture.header.begin(), picture.header.end());
  // The header block keeps the source's biSize and biSizeImage, which
  // describe the 2-bit file. A viewer that trusts biSize to find the colour
  // table needs it to say 40, and biSizeImage must count the 4-bit rows.
  put_u32(file, kFileHeaderBytes + kInfoSizeAt, kInfoHeaderBytes);
  put_u32(file, kFileHeaderBytes + kSizeImageAt, static_cast<uint32_t>(picture.bits.size()));
  file.insert(file.end(), picture.bits.begin(), picture.bits.end());
  return file;
}

}  // namespace ce2bp::cli
