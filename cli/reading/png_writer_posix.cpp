#include "cli/reading/png_writer.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "cli/reading/png_layout.h"
#include "cli/system/system_library_posix.h"

namespace ce2bp::cli {

namespace {

constexpr int kColours = 4;
constexpr uint8_t kBitDepth = 2;
constexpr uint8_t kNoFilter = 0;
// IDAT is cut into chunks of this much, as encoders commonly do, so that a
// reader never meets one chunk of hundreds of megabytes.
constexpr size_t kIdatChunkBytes = 1 << 20;

// The compression, chosen on screenshots of real programs and photos
// dithered to four greys, with the tests' 2bp files and text pages checked
// beside them (bench/make-corpus):
// libdeflate at level 8 makes screens within 0.5% of optipng -o2 in about
// 1.25 times the time of zlib at libpng's default level, and smaller than
// libpng's defaults on every set. Above a few megabytes of rows level 6
// keeps big pages faster than zlib and still smaller. libdeflate compresses
// whole buffers, so its input and output are held at once, about twice the
// rows: past kWholeBufferRows the rows are streamed through zlib at
// libpng's own defaults instead, so that a big picture near a memory limit
// converts as it did before. Which path a picture takes depends on its size
// alone, so that its PNG is the same bytes on every run.
constexpr uint64_t kSmallRows = 4u << 20;
constexpr uint64_t kWholeBufferRows = 8u << 20;
constexpr int kSmallLevel = 8;
constexpr int kLargeLevel = 6;
constexpr int kStreamedLevel = 6;
constexpr int kStreamedWindowBits = 15;
constexpr int kStreamedMemoryLevel = 8;
constexpr size_t kStreamedOutputBytes = 64 << 10;

// The two pixels of a DIB byte, each 0 to 3 in its nibble, as four bits of
// a 2-bit PNG row.
constexpr std::array<uint8_t, 256> kPixelPairs = [] {
  std::array<uint8_t, 256> pairs{};
  for (int byte = 0; byte < 256; ++byte) pairs[byte] = static_cast<uint8_t>(((byte >> 4) & 3) << 2 | (byte & 3));
  return pairs;
}();

uint64_t packed_row_bytes(uint32_t width) { return (uint64_t{width} + 3) / 4; }

// The rows as PNG stores them before compression: a filter byte, then the
// 2-bit pixels, leftmost in the high bits and the bits after the last
// pixel 0.
uint64_t filtered_bytes(uint32_t width, uint32_t rows) { return (1 + packed_row_bytes(width)) * rows; }

// Whether a picture of this size is streamed through zlib.
bool streamed(uint32_t width, uint32_t rows) { return filtered_bytes(width, rows) > kWholeBufferRows; }

// Packs the row `top` rows from the top into `out`, its filter byte first.
void pack_row(const DecodedPicture& picture, uint32_t top, uint8_t* out) {
  const uint8_t* dib_row = picture.row_from_top(top);
  uint32_t width = picture.width();
  size_t whole = width / 4;
  *out++ = kNoFilter;
  size_t i = 0;
#ifdef __SSE2__
  // 16 bytes of the PNG's from 32 of the DIB's: each byte's two indexes
  // side by side in its low nibble, then each pair of bytes joined. A byte
  // at a time through the table was a tenth of a large page's conversion.
  // SSE2 shifts 16-bit lanes only; the masks drop what a shift brings over
  // from the neighbouring byte.
  const __m128i low_index = _mm_set1_epi8(0x03), high_index = _mm_set1_epi8(0x0C), low_byte = _mm_set1_epi16(0x00FF);
  for (; i + 16 <= whole; i += 16) {
    __m128i joined[2];
    for (int half = 0; half < 2; ++half) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dib_row + 2 * i + 16 * half));
      __m128i nibbles = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(bytes, 2), high_index), _mm_and_si128(bytes, low_index));
      // The left byte of a pair, the lower in memory, goes high.
      joined[half] = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(nibbles, low_byte), 4), _mm_srli_epi16(nibbles, 8));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(joined[0], joined[1]));
  }
#endif
  for (; i < whole; ++i) {
    out[i] = static_cast<uint8_t>(kPixelPairs[dib_row[2 * i]] << 4 | kPixelPairs[dib_row[2 * i + 1]]);
  }
  if (whole * 4 == width) return;
  out[whole] = 0;
  for (uint32_t x = static_cast<uint32_t>(whole * 4); x < width; ++x) {
    uint8_t index = DecodedPicture::pixel(dib_row, x) & 3;
    out[x / 4] |= static_cast<uint8_t>(index << (6 - 2 * (x % 4)));
  }
}

// zlib is mapped only by a picture streamed through it: see
// system_library_posix.h.
static_assert(ZLIB_VER_MAJOR == 1, "the soname below is zlib 1's");
constexpr const char* kZlib = "libz.so.1";

// The calls of zlib's that streaming takes, reached by name.
struct Zlib {
  decltype(&::deflateInit2_) init = nullptr;
  decltype(&::deflate) compress = nullptr;
  decltype(&::deflateEnd) end = nullptr;
};

bool find_zlib(void* library, Zlib* calls) {
  return find_function(library, "deflateInit2_", &calls->init) && find_function(library, "deflate", &calls->compress) &&
         find_function(library, "deflateEnd", &calls->end);
}

SystemLibraryCalls<Zlib>& zlib() {
  static SystemLibraryCalls<Zlib> calls(kZlib, find_zlib);
  return calls;
}

std::string zlib_needed(const std::string& why) {
  return std::string("a PNG of this size is written through ") + kZlib + " (Debian's zlib1g): " + why;
}

class ChunkWriter {
 public:
  explicit ChunkWriter(OutputFile& out) : out_(out) {}

  void write(const char (&type)[5], const uint8_t* data, size_t length) {
    uint8_t head[kChunkLengthBytes + kChunkTypeBytes];
    store_u32be(head, static_cast<uint32_t>(length));
    for (size_t i = 0; i < kChunkTypeBytes; ++i) head[kChunkLengthBytes + i] = static_cast<uint8_t>(type[i]);
    // A null buffer would restart the CRC (as zlib's crc32 does), so an
    // empty chunk's data is not fed at all.
    uint32_t crc = libdeflate_crc32(0, head + kChunkLengthBytes, kChunkTypeBytes);
    if (length > 0) crc = libdeflate_crc32(crc, data, length);
    uint8_t tail[kChunkCrcBytes];
    store_u32be(tail, crc);
    out_.write(head, sizeof head);
    if (length > 0) out_.write(data, length);
    out_.write(tail, sizeof tail);
  }

  void write_idat(const uint8_t* data, size_t length) {
    for (size_t at = 0; at < length; at += kIdatChunkBytes) {
      write("IDAT", data + at, std::min(kIdatChunkBytes, length - at));
    }
  }

 private:
  OutputFile& out_;
};

void write_headers(const DecodedPicture& picture, ChunkWriter& chunks) {
  uint8_t ihdr[kIhdrBytes] = {};
  store_u32be(ihdr, picture.width());
  store_u32be(ihdr + 4, picture.rows());
  ihdr[8] = kBitDepth;
  ihdr[9] = kPngPaletteColourType;
  // Compression 0, filter method 0, no interlace.
  chunks.write("IHDR", ihdr, sizeof ihdr);
  uint8_t plte[kColours * 3];
  for (int i = 0; i < kColours; ++i) {
    Rgb colour = picture.colour(i);
    plte[3 * i] = colour.red;
    plte[3 * i + 1] = colour.green;
    plte[3 * i + 2] = colour.blue;
  }
  chunks.write("PLTE", plte, sizeof plte);
  int32_t x_resolution = 0, y_resolution = 0;
  if (picture.resolution(&x_resolution, &y_resolution)) {
    uint8_t phys[kPhysBytes];
    store_u32be(phys, static_cast<uint32_t>(x_resolution));
    store_u32be(phys + 4, static_cast<uint32_t>(y_resolution));
    phys[8] = kPhysUnitMetre;
    chunks.write("pHYs", phys, sizeof phys);
  }
}

struct CompressorFree {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// All rows packed at once and compressed in one call, into `output`.
std::string compress_whole(const DecodedPicture& picture, std::vector<uint8_t>* output) {
  uint32_t rows = picture.rows();
  size_t row_bytes = static_cast<size_t>(1 + packed_row_bytes(picture.width()));
  size_t filtered = row_bytes * rows;
  std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(filtered <= kSmallRows ? kSmallLevel : kLargeLevel));
  if (compressor == nullptr) throw std::bad_alloc();
  std::vector<uint8_t> input(filtered);
  for (uint32_t top = 0; top < rows; ++top) pack_row(picture, top, input.data() + top * row_bytes);
  output->resize(libdeflate_zlib_compress_bound(compressor.get(), filtered));
  size_t length = libdeflate_zlib_compress(compressor.get(), input.data(), filtered, output->data(), output->size());
  if (length == 0) return "PNG encoder: the compressed rows did not fit their bound";
  output->resize(length);
  return {};
}

// Rows packed and compressed one at a time, for pictures whose rows are too
// large to hold twice.
std::string write_streamed(const DecodedPicture& picture, ChunkWriter& chunks) {
  std::string why;
  const Zlib* library = zlib().get(&why);
  if (library == nullptr) return zlib_needed(why);
  z_stream stream{};
  int started = library->init(&stream, kStreamedLevel, Z_DEFLATED, kStreamedWindowBits, kStreamedMemoryLevel,
                              Z_DEFAULT_STRATEGY, ZLIB_VERSION, static_cast<int>(sizeof stream));
  if (started == Z_MEM_ERROR) throw std::bad_alloc();
  if (started == Z_VERSION_ERROR) return zlib_needed("it is of another version than this build's zlib.h");
  if (started != Z_OK) return "PNG encoder: zlib would not start a stream";
  std::unique_ptr<z_stream, int (*)(z_stream*)> ending(&stream, library->end);
  std::vector<uint8_t> row(static_cast<size_t>(1 + packed_row_bytes(picture.width())));
  std::vector<uint8_t> output(kStreamedOutputBytes);
  uint32_t rows = picture.rows();
  for (uint32_t top = 0; top <= rows; ++top) {
    bool last = top == rows;
    if (!last) pack_row(picture, top, row.data());
    stream.next_in = last ? nullptr : row.data();
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    int result = Z_OK;
    do {
      stream.next_out = output.data();
      stream.avail_out = static_cast<uInt>(output.size());
      result = library->compress(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      if (result == Z_STREAM_ERROR) return "PNG encoder: zlib refused the rows";
      chunks.write_idat(output.data(), output.size() - stream.avail_out);
    } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
  }
  return {};
}

}  // namespace

void prepare_png_writing(uint32_t width, uint32_t rows) {
  if (!streamed(width, rows)) return;
  std::string why;
  zlib().get(&why);
}

uint64_t png_writer_memory(uint32_t width, uint32_t rows) {
  if (streamed(width, rows)) return 2 * (1 + packed_row_bytes(width)) + kStreamedOutputBytes;
  uint64_t filtered = filtered_bytes(width, rows);
  // The packed rows, and the compressed ones in a buffer of deflate's bound
  // (a little more than the rows themselves).
  return 2 * filtered + filtered / 64 + kStreamedOutputBytes;
}

std::string write_png(const DecodedPicture& picture, OutputFile& out) {
  ChunkWriter chunks(out);
  out.write(kPngSignature, sizeof kPngSignature);
  write_headers(picture, chunks);
  std::string error;
  if (streamed(picture.width(), picture.rows())) {
    error = write_streamed(picture, chunks);
  } else {
    std::vector<uint8_t> compressed;
    error = compress_whole(picture, &compressed);
    if (error.empty()) chunks.write_idat(compressed.data(), compressed.size());
  }
  if (!error.empty()) return error;
  chunks.write("IEND", nullptr, 0);
  return {};
}

}  // namespace ce2bp::cli
