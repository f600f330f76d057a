// PNG and BMP through the Windows Imaging Component, which every Windows
// since Vista has. Its pixels are taken in the format the decoder answers
// and brought into the neutral form here, by the same rules as the native
// readers (16-bit channels rounded, greys widened, alpha composited in
// integers), so that both builds write the same 2bp. What WIC reports of a
// picture's resolution comes through floating-point DPI and defaults to 96
// where the file says nothing, so the resolution is read from the file's
// own headers instead. A BMP's headers pass ce2bp's own checks first, so
// that a lying header is refused in the same words as natively.
#include "cli/writing/picture_readers.h"

#include <windows.h>
#include <wincodec.h>

#include <cstring>
#include <new>
#include <vector>

#include "cli/reading/png_layout.h"
#include "cli/system/com_windows.h"
#include "cli/terminal/refusal_words.h"
#include "cli/writing/bmp_header.h"
#include "cli/writing/pixel_rules.h"
#include "cli/writing/png_header.h"
#include "reader/byte_order.h"

namespace ce2bp::cli {

namespace {

// The input's bytes as the read-only stream a WIC decoder takes, read
// where it seeks, so that nothing of the file is copied whole.
class SourceStream : public IStream {
 public:
  explicit SourceStream(const ByteSource& bytes) : bytes_(bytes) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ISequentialStream) || IsEqualIID(id, IID_IStream)) {
      *object = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the reader's stack and outlives every decoder made from it.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }

  HRESULT STDMETHODCALLTYPE Read(void* data, ULONG count, ULONG* got) override {
    uint64_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    ULONG taken = left < count ? static_cast<ULONG>(left) : count;
    if (taken != 0 && !bytes_.read_at(position_, data, taken)) return STG_E_READFAULT;
    position_ += taken;
    if (got != nullptr) *got = taken;
    return taken == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* now) override {
    int64_t base = origin == STREAM_SEEK_SET ? 0
                   : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(position_)
                                                : static_cast<int64_t>(bytes_.size());
    if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    int64_t target = base + move.QuadPart;
    if (target < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<uint64_t>(target);
    if (now != nullptr) now->QuadPart = position_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* status, DWORD) override {
    ZeroMemory(status, sizeof *status);
    status->type = STGTY_STREAM;
    status->cbSize.QuadPart = bytes_.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  const ByteSource& bytes_;
  uint64_t position_ = 0;
  ULONG references_ = 1;
};

// `what` the component was asked to do with the file: "open", "read the
// pixels of". Its own codes (0x8898....) come for files it will not take,
// which may be valid files that it only has limits for (a PNG a million
// pixels wide, which the native build reads): so it is named as the one
// that cannot, and the file is not called damaged.
std::string failed(const char* kind, const char* what, HRESULT result) {
  // Out of memory is a shortage a batch can wait out, like any other.
  if (result == E_OUTOFMEMORY) return kNotEnoughMemory;
  char text[160];
  wsprintfA(text, "cannot read the %s: the Windows Imaging Component cannot %s this %s (0x%08lX)", kind, what, kind,
            static_cast<unsigned long>(result));
  return text;
}

// How the pixels of one WIC format lie in a row.
struct Layout {
  enum class Kind { Indexed, Grey, Colour, Rgb555, Rgb565 };
  Kind kind;
  int bits_per_pixel;
  int bits_per_channel;  // Grey and Colour: 1, 2, 4, 8 or 16
  int red, green, blue, alpha;  // Colour: channel positions in a pixel, alpha -1 for none
};

bool layout_of(const WICPixelFormatGUID& format, Layout* layout) {
  using Kind = Layout::Kind;
  struct Known {
    const GUID* format;
    Layout layout;
  };
  static const Known known[] = {
      {&GUID_WICPixelFormat1bppIndexed, {Kind::Indexed, 1, 1, 0, 0, 0, -1}},
      {&GUID_WICPixelFormat2bppIndexed, {Kind::Indexed, 2, 2, 0, 0, 0, -1}},
      {&GUID_WICPixelFormat4bppIndexed, {Kind::Indexed, 4, 4, 0, 0, 0, -1}},
      {&GUID_WICPixelFormat8bppIndexed, {Kind::Indexed, 8, 8, 0, 0, 0, -1}},
      {&GUID_WICPixelFormatBlackWhite, {Kind::Grey, 1, 1, 0, 0, 0, -1}},
      {&GUID_WICPixelFormat2bppGray, {Kind::Grey, 2, 2, 0, 0, 0, -1}},
      {&GUID_WICPixelFormat4bppGray, {Kind::Grey, 4, 4, 0, 0, 0, -1}},
      {&GUID_WICPixelFormat8bppGray, {Kind::Grey, 8, 8, 0, 0, 0, -1}},
      {&GUID_WICPixelFormat16bppGray, {Kind::Grey, 16, 16, 0, 0, 0, -1}},
      {&GUID_WICPixelFormat16bppBGR555, {Kind::Rgb555, 16, 5, 0, 0, 0, -1}},
      {&GUID_WICPixelFormat16bppBGR565, {Kind::Rgb565, 16, 5, 0, 0, 0, -1}},
      {&GUID_WICPixelFormat24bppBGR, {Kind::Colour, 24, 8, 2, 1, 0, -1}},
      {&GUID_WICPixelFormat24bppRGB, {Kind::Colour, 24, 8, 0, 1, 2, -1}},
      {&GUID_WICPixelFormat32bppBGR, {Kind::Colour, 32, 8, 2, 1, 0, -1}},
      {&GUID_WICPixelFormat32bppBGRA, {Kind::Colour, 32, 8, 2, 1, 0, 3}},
      {&GUID_WICPixelFormat32bppRGBA, {Kind::Colour, 32, 8, 0, 1, 2, 3}},
      {&GUID_WICPixelFormat48bppRGB, {Kind::Colour, 48, 16, 0, 1, 2, -1}},
      {&GUID_WICPixelFormat48bppBGR, {Kind::Colour, 48, 16, 2, 1, 0, -1}},
      {&GUID_WICPixelFormat64bppRGBA, {Kind::Colour, 64, 16, 0, 1, 2, 3}},
      {&GUID_WICPixelFormat64bppBGRA, {Kind::Colour, 64, 16, 2, 1, 0, 3}},
  };
  for (const Known& entry : known) {
    if (IsEqualGUID(format, *entry.format)) {
      *layout = entry.layout;
      return true;
    }
  }
  return false;
}

// Channel `index` of a pixel, in 8 bits: 16-bit channels are little-endian
// in WIC's formats.
uint8_t channel(const uint8_t* pixel, int index, int bits) {
  if (bits == 8) return pixel[index];
  return round_16_to_8(load_u16le(pixel + 2 * index));
}

// A grey of 1, 2, 4, 8 or 16 bits, in 8.
uint8_t grey_at(const uint8_t* row, uint32_t x, int bits) {
  return bits == 16 ? round_16_to_8(load_u16le(row + 2 * static_cast<size_t>(x)))
                    : widen_channel(packed_value(row, x, bits), bits);
}

void neutral_row(const Layout& layout, const uint8_t* in, uint32_t width, Rgb background, uint8_t* out) {
  using Kind = Layout::Kind;
  for (uint32_t x = 0; x < width; ++x) {
    if (layout.kind == Kind::Indexed) {
      out[x] = packed_value(in, x, layout.bits_per_pixel);
      continue;
    }
    Rgb colour;
    uint8_t alpha = 255;
    if (layout.kind == Kind::Grey) {
      uint8_t grey = grey_at(in, x, layout.bits_per_pixel);
      colour = Rgb{grey, grey, grey};
    } else if (layout.kind == Kind::Rgb555 || layout.kind == Kind::Rgb565) {
      uint32_t value = load_u16le(in + 2 * static_cast<size_t>(x));
      colour = layout.kind == Kind::Rgb555 ? from_rgb555(value) : from_rgb565(value);
    } else {
      const uint8_t* pixel = in + static_cast<size_t>(x) * (layout.bits_per_pixel / 8);
      colour = Rgb{channel(pixel, layout.red, layout.bits_per_channel),
                   channel(pixel, layout.green, layout.bits_per_channel),
                   channel(pixel, layout.blue, layout.bits_per_channel)};
      if (layout.alpha >= 0) alpha = channel(pixel, layout.alpha, layout.bits_per_channel);
    }
    if (alpha != 255) colour = composite(colour, alpha, background);
    put_colour(out + 3 * static_cast<size_t>(x), colour);
  }
}

// A PNG's pHYs in pixels per metre, as libpng takes it: the first one of 9
// bytes before the image data, in metres, whatever its CRC; else 0 and 0.
void png_resolution(const ByteSource& bytes, uint32_t* x, uint32_t* y) {
  constexpr uint64_t kSignatureBytes = 8;
  uint8_t chunk[8 + kPhysBytes];
  for (uint64_t at = kSignatureBytes; bytes.read_at(at, chunk, 8);) {
    uint32_t length = load_u32be(chunk);
    if (std::memcmp(chunk + 4, "IDAT", 4) == 0 || std::memcmp(chunk + 4, "IEND", 4) == 0) return;
    if (std::memcmp(chunk + 4, "pHYs", 4) == 0) {
      if (length == kPhysBytes && bytes.read_at(at + 8, chunk + 8, kPhysBytes) && chunk[16] == kPhysUnitMetre) {
        *x = load_u32be(chunk + 8);
        *y = load_u32be(chunk + 12);
      }
      return;
    }
    at += uint64_t{12} + length;  // length, type, data, CRC
  }
}

// Decodes the first frame; `facts` comes in with the resolution and, for a
// BMP, the colour table as ce2bp's own header checks read them.
// `indexed` says whether the file's own pixels are indexes: the component
// hands a grey PNG with a transparent grey over as indexed, which would
// order its colours as a palette's, not dark to light as a grey picture's.
std::string decode(const char* kind, const ByteSource& bytes, Rgb background, PictureFacts facts,
                   bool palette_known, bool indexed, RowSink& sink) {
  ComApartment apartment;
  Com<IWICImagingFactory> factory;
  HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(factory.out()));
  if (FAILED(result)) return failed(kind, "be started for", result);
  SourceStream stream(bytes);
  Com<IWICBitmapDecoder> decoder;
  result = factory->CreateDecoderFromStream(&stream, nullptr, WICDecodeMetadataCacheOnDemand, decoder.out());
  if (FAILED(result)) return failed(kind, "open", result);
  Com<IWICBitmapFrameDecode> frame;
  result = decoder->GetFrame(0, frame.out());
  UINT width = 0, height = 0;
  if (SUCCEEDED(result)) result = frame->GetSize(&width, &height);
  WICPixelFormatGUID format;
  if (SUCCEEDED(result)) result = frame->GetPixelFormat(&format);
  if (FAILED(result)) return failed(kind, "read the headers of", result);

  IWICBitmapSource* source = frame.get();
  Com<IWICBitmapSource> converted;
  Layout layout = {};
  if (!layout_of(format, &layout) || (layout.kind == Layout::Kind::Indexed && !indexed)) {
    // A format of its own (premultiplied alpha, say): WIC brings it to
    // plain BGRA.
    result = WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.get(), converted.out());
    if (FAILED(result)) return failed(kind, "convert the pixels of", result);
    source = converted.get();
    layout_of(GUID_WICPixelFormat32bppBGRA, &layout);
  }
  facts.width = width;
  facts.height = height;
  if (layout.kind == Layout::Kind::Indexed && !palette_known) {
    Com<IWICPalette> palette;
    UINT count = 0;
    WICColor colours[256];
    result = factory->CreatePalette(palette.out());
    if (SUCCEEDED(result)) result = frame->CopyPalette(palette.get());
    if (SUCCEEDED(result)) result = palette->GetColors(256, colours, &count);
    if (FAILED(result)) return failed(kind, "read the colour table of", result);
    for (UINT i = 0; i < count; ++i) {
      Rgb colour{static_cast<uint8_t>(colours[i] >> 16), static_cast<uint8_t>(colours[i] >> 8),
                 static_cast<uint8_t>(colours[i])};
      uint8_t alpha = static_cast<uint8_t>(colours[i] >> 24);
      facts.palette.push_back(alpha == 255 ? colour : composite(colour, alpha, background));
    }
  } else if (layout.kind != Layout::Kind::Indexed) {
    facts.palette.clear();
  }
  std::string error = sink.begin(facts);
  if (!error.empty()) return error;

  uint64_t row_bytes = (static_cast<uint64_t>(width) * layout.bits_per_pixel + 7) / 8;
  if (row_bytes > 0x7FFFFFFF) return kNotEnoughMemory;
  std::vector<uint8_t> row, neutral;
  try {
    row.resize(static_cast<size_t>(row_bytes));
    neutral.resize(row_elements<uint8_t>(width, layout.kind == Layout::Kind::Indexed ? 1 : 3));
  } catch (const std::bad_alloc&) {
    return kNotEnoughMemory;
  }
  for (UINT y = 0; y < height; ++y) {
    WICRect rect = {0, static_cast<INT>(y), static_cast<INT>(width), 1};
    result = source->CopyPixels(&rect, static_cast<UINT>(row_bytes), static_cast<UINT>(row_bytes), row.data());
    if (FAILED(result)) return failed(kind, "read the pixels of", result);
    neutral_row(layout, row.data(), width, background, neutral.data());
    error = sink.row(neutral.data());
    if (!error.empty()) return error;
  }
  return std::string();
}

}  // namespace

// The imaging component is the system's, loaded with the program.
void prepare_png_reading() {}

std::string read_png(const ByteSource& bytes, Rgb background, RowSink& sink) {
  // The decoder allocates the whole picture at once, and refuses past its
  // own limits in words of its own.
  std::string refusal = check_png_size(bytes);
  if (!refusal.empty()) return refusal;
  PictureFacts facts;
  png_resolution(bytes, &facts.x_pixels_per_metre, &facts.y_pixels_per_metre);
  // IHDR's colour type: 3 is a palette picture.
  uint8_t colour_type = 0;
  bool indexed = bytes.read_at(kIhdrColourTypeAt, &colour_type, 1) && colour_type == kPngPaletteColourType;
  return decode("PNG", bytes, background, facts, false, indexed, sink);
}

std::string read_bmp(const ByteSource& bytes, Rgb background, RowSink& sink) {
  BmpPlan plan;
  std::string error = plan_bmp(bytes, &plan);
  if (!error.empty()) return error;
  return decode("BMP", bytes, background, facts_of(plan), true, plan.pixels == BmpPlan::Pixels::Indexed, sink);
}

}  // namespace ce2bp::cli
