/*
 * Turns a BMP's headers into a plan of where and how its pixel rows are stored, or into words
 * saying why it is refused. The checks build on each other: the header bytes must be present
 * before fields are loaded, the dimensions must be valid before rows are counted, and the pixel
 * format must be known before the rows are measured against the file. The plan is put together in
 * a local and moved to the caller at the very end, so a refusal leaves the caller's plan
 * untouched.
 */
#include "cli/writing/bmp_header.h"

#include "reader/bitmap_layout.h"
#include "reader/byte_order.h"

namespace ce2bp::cli {

namespace {

constexpr uint32_t kCoreHeaderBytes = 12;  // the OS/2 header, with 16-bit sizes
// BITMAPINFOHEADER (40 bytes) and its later forms V4 and V5, which hold
// the colour masks and an alpha mask after the first 40 bytes.
constexpr uint32_t kV4InfoHeader = 108;
constexpr uint32_t kV5InfoHeader = 124;
constexpr uint32_t kLargestInfoHeader = kV5InfoHeader;
constexpr uint32_t kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;
constexpr size_t kMaskBytes = 12;  // red, green and blue masks
// The 40 basic bytes and the three colour masks of 12 bytes come first: 40 + 12 = 52.
constexpr size_t kAlphaMaskInHeader = 52;  // from the start of a V4 or V5 header

// Serves to recognise a known layout by equality; the masks are not applied to pixels, so a layout
// outside the known ones is refused.
struct Masks {
  uint32_t red, green, blue, alpha;
  bool operator==(const Masks& other) const {
    return red == other.red && green == other.green && blue == other.blue && alpha == other.alpha;
  }
};

}  // namespace

// Adding 31 rounds up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, 103 / 32 gives 3
// words, so 12 bytes.
uint64_t bmp_stride(uint64_t width, uint64_t bit_count) { return (width * bit_count + 31) / 32 * 4; }

std::string plan_bmp(const ByteSource& bytes, BmpPlan* plan) {
  // Indexed by file offset, with room for the largest accepted header; zeroed, so bytes past a
  // shorter header read as 0.
  uint8_t header[layout::kFileHeaderBytes + kLargestInfoHeader] = {};
  uint64_t size = bytes.size();
  if (size < layout::kFileAndInfoHeaderBytes) {
    // An OS/2 bitmap can be shorter than the 54 bytes wanted here, so its size field is looked at
    // as soon as it is present, to give the more exact refusal.
    if (size >= layout::kInfoSizeOffset + 4 && bytes.read_at(0, header, layout::kInfoSizeOffset + 4) &&
        load_u32le(header + layout::kInfoSizeOffset) == kCoreHeaderBytes) {
      return "is an OS/2 bitmap, which ce2bp does not read";
    }
    return "file ends inside its headers";
  }
  if (!bytes.read_at(0, header, layout::kFileAndInfoHeaderBytes)) return "file ends inside its headers";
  uint32_t info_size = load_u32le(header + layout::kInfoSizeOffset);
  if (info_size == kCoreHeaderBytes) return "is an OS/2 bitmap, which ce2bp does not read";
  // The forms Windows writes. The Imaging Component refuses the 52- and
  // 56-byte ones and OS/2's 64-byte one, so both builds refuse them alike.
  if (info_size != layout::kInfoHeaderBytes && info_size != kV4InfoHeader && info_size != kV5InfoHeader) {
    return "has an info header of " + std::to_string(info_size) +
           " bytes, which ce2bp does not read (it reads 40, 108 and 124)";
  }
  size_t info_read = info_size < kLargestInfoHeader ? info_size : kLargestInfoHeader;
  // The size is at least 54 by now, so the subtraction cannot wrap.
  if (size - layout::kInfoHeaderOffset < info_read ||
      !bytes.read_at(layout::kInfoHeaderOffset, header + layout::kInfoHeaderOffset, info_read)) {
    return "file ends inside its headers";
  }

  // Held in 64 bits so that negating a negative height further down cannot overflow.
  int64_t width = load_i32le(header + layout::kWidthOffset);
  int64_t height = load_i32le(header + layout::kHeightOffset);
  uint16_t planes = load_u16le(header + layout::kPlanesOffset);
  uint16_t bit_count = load_u16le(header + layout::kBitCountOffset);
  uint32_t compression = load_u32le(header + layout::kCompressionOffset);
  if (width <= 0) return "has no valid size: the width is not positive";
  if (height == 0) return "has no valid size: the height is 0";
  if (height == INT32_MIN) return "has no valid size: a height of -2147483648 has no row count";
  if (planes != layout::kPlanes) return "has " + std::to_string(planes) + " planes; a BMP has 1";
  if (compression == kBiRle8 || compression == kBiRle4) return "is RLE-compressed, which ce2bp does not read";

  // Where the colour masks or the colour table begin: after the info
  // header, which a 40-byte header with BI_BITFIELDS follows with its masks.
  uint64_t after_header = uint64_t{layout::kInfoHeaderOffset} + info_size;
  BmpPlan result;
  result.bit_count = bit_count;
  result.width = static_cast<uint32_t>(width);
  // The sign of the height only tells the row order: -2 gives 2 rows with `top_down` set.
  result.rows = static_cast<uint32_t>(height < 0 ? -height : height);
  result.top_down = height < 0;
  int32_t x_resolution = load_i32le(header + layout::kXPelsPerMeterOffset);
  int32_t y_resolution = load_i32le(header + layout::kYPelsPerMeterOffset);
  // A negative resolution becomes 0 instead of wrapping to a huge unsigned value.
  result.x_pixels_per_metre = x_resolution > 0 ? static_cast<uint32_t>(x_resolution) : 0;
  result.y_pixels_per_metre = y_resolution > 0 ? static_cast<uint32_t>(y_resolution) : 0;

  switch (bit_count) {
    case 1:
    case 4:
    case 8: {
      if (compression != layout::kUncompressed) return "has a compression of " + std::to_string(compression) + ", which ce2bp does not read";
      uint64_t most = uint64_t{1} << bit_count;
      uint64_t entries = load_u32le(header + layout::kClrUsedOffset);
      // A stored count of 0 stands for the full table, 16 entries at 4 bits. Refusing larger
      // counts also keeps the read within `table`, which has room for 256.
      if (entries == 0) entries = most;
      if (entries > most) {
        return "claims " + std::to_string(entries) + " colours for " + std::to_string(bit_count) + "-bit pixels";
      }
      // The offset is compared first so that the subtraction cannot wrap.
      if (after_header > size || size - after_header < entries * layout::kRgbQuadBytes) {
        return "file ends inside its colour table";
      }
      uint8_t table[256 * layout::kRgbQuadBytes];
      if (!bytes.read_at(after_header, table, static_cast<size_t>(entries) * layout::kRgbQuadBytes)) {
        return "file ends inside its colour table";
      }
      // The palette keeps the file's own length, and pixel indexes are not looked at here: with 2
      // entries for 4-bit pixels, values 2 to 15 go on to the sink.
      for (uint64_t i = 0; i < entries; ++i) {
        const uint8_t* quad = table + i * layout::kRgbQuadBytes;
        result.palette.push_back(from_rgb_quad(quad));
      }
      result.pixels = BmpPlan::Pixels::Indexed;
      break;
    }
    case 16:
    case 32: {
      // These layouts hold when the file stores no masks of its own. An alpha mask in a V4 or V5
      // header is taken up only together with BI_BITFIELDS.
      Masks masks = bit_count == 16 ? Masks{0x7C00, 0x03E0, 0x001F, 0} : Masks{0xFF0000, 0xFF00, 0xFF, 0};
      if (compression == kBiBitfields) {
        uint8_t stored[kMaskBytes + 4] = {};
        // In a V4 or V5 header, or after a 40-byte one: at byte 54 either way.
        uint64_t at = layout::kFileAndInfoHeaderBytes;
        if (at > size || size - at < kMaskBytes || !bytes.read_at(at, stored, kMaskBytes)) {
          return "file ends inside its colour masks";
        }
        masks = Masks{load_u32le(stored), load_u32le(stored + 4), load_u32le(stored + 8), 0};
        // A 40-byte header has no alpha field, so with one the mask stays 0.
        if (info_size > layout::kInfoHeaderBytes) {
          masks.alpha = load_u32le(header + layout::kInfoHeaderOffset + kAlphaMaskInHeader);
        }
      } else if (compression != layout::kUncompressed) {
        return "has a compression of " + std::to_string(compression) + ", which ce2bp does not read";
      }
      // Alpha is set apart because 32-bit pixels are accepted with or without it, 16-bit ones only
      // without. At 32 bits it alone decides between Bgra and Bgrx.
      Masks plain_alpha = masks;
      plain_alpha.alpha = 0;
      if (bit_count == 16 && plain_alpha == Masks{0x7C00, 0x03E0, 0x001F, 0} && masks.alpha == 0) {
        result.pixels = BmpPlan::Pixels::Rgb555;
      } else if (bit_count == 16 && plain_alpha == Masks{0xF800, 0x07E0, 0x001F, 0} && masks.alpha == 0) {
        result.pixels = BmpPlan::Pixels::Rgb565;
      } else if (bit_count == 32 && plain_alpha == Masks{0xFF0000, 0xFF00, 0xFF, 0} &&
                 (masks.alpha == 0 || masks.alpha == 0xFF000000)) {
        result.pixels = masks.alpha == 0 ? BmpPlan::Pixels::Bgrx : BmpPlan::Pixels::Bgra;
      } else {
        return "has colour masks that ce2bp does not read (it reads 5-5-5 and 5-6-5 in 16 bits, 8-8-8 in 32)";
      }
      break;
    }
    case 24:
      if (compression != layout::kUncompressed) return "has a compression of " + std::to_string(compression) + ", which ce2bp does not read";
      result.pixels = BmpPlan::Pixels::Bgr;
      break;
    default:
      return "has " + std::to_string(bit_count) + " bits a pixel, a form ce2bp does not read (it reads 1, 4, 8, 16, 24 and 32)";
  }

  // Every product is checked by division, against the bytes present,
  // before the caller allocates anything.
  result.stride = bmp_stride(result.width, bit_count);
  result.pixel_offset = load_u32le(header + layout::kOffBitsOffset);
  // Dividing avoids a product that could wrap: with 100 bytes after the offset and 7 rows, 100 / 7
  // gives 14, so a stride of 16 is refused. Height 0 was refused above, so the divisor is never 0.
  if (result.pixel_offset > size || result.stride > (size - result.pixel_offset) / result.rows) {
    return "file ends before its pixel rows";
  }
  *plan = std::move(result);
  return std::string();
}

// The palette is empty for all but indexed BMPs, and a sink such as ColourQuantiser goes by that
// to tell index rows from colour rows.
PictureFacts facts_of(const BmpPlan& plan) {
  PictureFacts facts;
  facts.width = plan.width;
  facts.height = plan.rows;
  facts.palette = plan.palette;
  facts.x_pixels_per_metre = plan.x_pixels_per_metre;
  facts.y_pixels_per_metre = plan.y_pixels_per_metre;
  return facts;
}

}  // namespace ce2bp::cli
