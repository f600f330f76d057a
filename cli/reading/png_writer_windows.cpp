// PNG through the Windows Imaging Component, which every Windows since Vista
// has: nothing is shipped beside the program for it.
#include "cli/reading/png_writer.h"

#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <vector>

#include "cli/system/com_windows.h"

namespace ce2bp::cli {

namespace {

constexpr UINT kColours = 4;

std::string failed(const char* step, HRESULT result) {
  char text[96];
  wsprintfA(text, "PNG encoder: %s failed (0x%08lX)", step, static_cast<unsigned long>(result));
  return text;
}

// One DIB row in the encoder's indexed format: 2 bits a pixel, or 4 as the
// DIB has them, or 8, leftmost pixel in the highest bits.
void pack_row(const uint8_t* dib_row, uint32_t width, UINT bits_per_pixel, uint8_t* row, size_t row_bytes) {
  std::fill(row, row + row_bytes, 0);
  for (uint32_t x = 0; x < width; ++x) {
    uint8_t index = DecodedPicture::pixel(dib_row, x) & 3;
    size_t bit = static_cast<size_t>(x) * bits_per_pixel;
    row[bit / 8] |= static_cast<uint8_t>(index << (8 - bits_per_pixel - bit % 8));
  }
}

// Rows go to the encoder many at a time: it allocates and frees a buffer
// for every call, on the one heap all jobs share.
constexpr size_t kBlockBytes = 256 * 1024;

}  // namespace

std::string write_png(const DecodedPicture& picture, OutputFile& out) {
  ComApartment apartment;
  Com<IWICImagingFactory> factory;
  HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out()));
  if (FAILED(result)) return failed("starting the Windows Imaging Component", result);
  // The encoder writes into memory; the compressed bytes then go to the
  // output file. The pixels themselves are handed over a row at a time.
  Com<IStream> stream;
  result = CreateStreamOnHGlobal(nullptr, TRUE, stream.out());
  if (FAILED(result)) return failed("making a stream", result);
  Com<IWICBitmapEncoder> encoder;
  result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out());
  if (SUCCEEDED(result)) result = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
  if (FAILED(result)) return failed("making the encoder", result);
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> options;
  result = encoder->CreateNewFrame(frame.out(), options.out());
  if (SUCCEEDED(result)) result = frame->Initialize(options.get());
  uint32_t width = picture.width();
  uint32_t rows = picture.rows();
  if (SUCCEEDED(result)) result = frame->SetSize(width, rows);
  // The encoder writes pHYs from dots per inch, and none unless told.
  int32_t x_resolution = 0, y_resolution = 0;
  if (SUCCEEDED(result) && picture.resolution(&x_resolution, &y_resolution)) {
    constexpr double kMetresPerInch = 0.0254;
    result = frame->SetResolution(x_resolution * kMetresPerInch, y_resolution * kMetresPerInch);
  }
  if (FAILED(result)) return failed("making the frame", result);

  // 2 bits a pixel where the encoder takes it; it answers the nearest
  // format it has, and the smallest indexed one of those serves.
  WICPixelFormatGUID format = GUID_WICPixelFormat2bppIndexed;
  result = frame->SetPixelFormat(&format);
  if (FAILED(result)) return failed("choosing the pixel format", result);
  UINT bits_per_pixel = 0;
  if (IsEqualGUID(format, GUID_WICPixelFormat2bppIndexed)) bits_per_pixel = 2;
  else if (IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed)) bits_per_pixel = 4;
  else if (IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed)) bits_per_pixel = 8;
  else return "PNG encoder: this Windows offers no indexed pixel format";

  Com<IWICPalette> palette;
  WICColor colours[kColours];
  for (UINT i = 0; i < kColours; ++i) {
    Rgb colour = picture.colour(static_cast<int>(i));
    colours[i] = 0xFF000000u | colour.red << 16 | colour.green << 8 | colour.blue;
  }
  result = factory->CreatePalette(palette.out());
  if (SUCCEEDED(result)) result = palette->InitializeCustom(colours, kColours);
  if (SUCCEEDED(result)) result = frame->SetPalette(palette.get());
  if (FAILED(result)) return failed("setting the palette", result);

  size_t row_bytes = (static_cast<size_t>(width) * bits_per_pixel + 7) / 8;
  size_t rows_per_block = std::max<size_t>(1, kBlockBytes / row_bytes);
  std::vector<uint8_t> block(std::min<size_t>(rows_per_block, rows) * row_bytes);
  for (uint32_t top = 0; top < rows && SUCCEEDED(result);) {
    UINT lines = static_cast<UINT>(std::min<size_t>(rows_per_block, rows - top));
    for (UINT line = 0; line < lines; ++line) {
      pack_row(picture.row_from_top(top + line), width, bits_per_pixel, block.data() + line * row_bytes, row_bytes);
    }
    result = frame->WritePixels(lines, static_cast<UINT>(row_bytes), static_cast<UINT>(lines * row_bytes), block.data());
    top += lines;
  }
  if (SUCCEEDED(result)) result = frame->Commit();
  if (SUCCEEDED(result)) result = encoder->Commit();
  if (FAILED(result)) return failed("encoding", result);

  STATSTG status;
  result = stream->Stat(&status, STATFLAG_NONAME);
  LARGE_INTEGER start = {};
  if (SUCCEEDED(result)) result = stream->Seek(start, STREAM_SEEK_SET, nullptr);
  if (FAILED(result)) return failed("reading back the stream", result);
  uint64_t left = status.cbSize.QuadPart;
  std::vector<uint8_t> chunk(1 << 16);
  while (left > 0) {
    ULONG got = 0;
    result = stream->Read(chunk.data(), static_cast<ULONG>(left < chunk.size() ? left : chunk.size()), &got);
    if (FAILED(result) || got == 0) return failed("reading back the stream", result);
    out.write(chunk.data(), got);
    left -= got;
  }
  return std::string();
}

// The imaging component is the system's, loaded with the program.
void prepare_png_writing(uint32_t, uint32_t) {}

// The Imaging Component takes the rows one at a time; what it holds
// besides is within a job's own allowance.
uint64_t png_writer_memory(uint32_t, uint32_t) { return 0; }

}  // namespace ce2bp::cli
