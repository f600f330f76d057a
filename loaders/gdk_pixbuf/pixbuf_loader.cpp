// The gdk-pixbuf loader module for 2bp pictures. gdk-pixbuf picks it by
// the MIME type image/x-2bp, which it sniffs from the content, and feeds it
// the file in pieces, or whole as a FILE; the picture is built only once
// every piece is in and the plug-in's checks have passed, so a refused file
// never shows a partial picture.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "loaders/gdk_pixbuf/signature.h"
#include "loaders/streamed_picture.h"
#include "platform/native/huge_pages.h"
#include "reader/decode_status.h"
#include "reader/recognition.h"

namespace {

using ce2bp::Rgb;
using ce2bp::loaders::StreamedPicture;

// Pieces for the headers, and for rows not yet reserved.
constexpr size_t kReadPiece = 4096;

// gdk-pixbuf counts a row's bytes in an int: three bytes a pixel.
constexpr char kRowTooLong[] = "too large for gdk-pixbuf: a row of pixels would pass 2 GiB";

struct LoadContext {
  GdkPixbufModuleSizeFunc size_func;
  GdkPixbufModulePreparedFunc prepared_func;
  GdkPixbufModuleUpdatedFunc updated_func;
  gpointer user_data;
  StreamedPicture picture;
  bool size_told = false;
  // A refusal of this loader's own, which the picture does not know of.
  const char* refusal = nullptr;
  // The caller asked for the size only (gdk_pixbuf_get_file_info sets the
  // size to 0 once it has it): the rest of the file is not needed.
  bool size_only = false;
};

void set_refusal(GError** error, const char* refusal) {
  GdkPixbufError code = GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
  if (std::strcmp(refusal, ce2bp::describe_unrecognised()) == 0) code = GDK_PIXBUF_ERROR_UNKNOWN_TYPE;
  if (std::strcmp(refusal, ce2bp::kNotEnoughMemory) == 0) code = GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
  g_set_error_literal(error, GDK_PIXBUF_ERROR, code, refusal);
}

gpointer begin_load(GdkPixbufModuleSizeFunc size_func, GdkPixbufModulePreparedFunc prepared_func,
                    GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data, GError** error) {
  auto* context = new (std::nothrow) LoadContext{size_func, prepared_func, updated_func, user_data, {}};
  if (context == nullptr) set_refusal(error, ce2bp::kNotEnoughMemory);
  return context;
}

gboolean load_increment(gpointer data, const guchar* bytes, guint count, GError** error) {
  auto* context = static_cast<LoadContext*>(data);
  if (context->size_only) return TRUE;
  if (context->refusal != nullptr) {
    set_refusal(error, context->refusal);
    return FALSE;
  }
  if (const char* refusal = context->picture.feed(bytes, count)) {
    set_refusal(error, refusal);
    return FALSE;
  }
  if (context->picture.size_known() && !context->size_told) {
    context->size_told = true;
    // Both fit a gint: the reader refuses a width below 1 and a height of
    // -2^31, the only one without a positive row count.
    gint width = context->picture.width();
    gint height = static_cast<gint>(context->picture.rows());
    // Refused with the headers, before the rows of a picture that could
    // never be shown are gathered.
    if (gdk_pixbuf_calculate_rowstride(GDK_COLORSPACE_RGB, FALSE, 8, width, height) < 0) {
      context->refusal = kRowTooLong;
      set_refusal(error, kRowTooLong);
      return FALSE;
    }
    if (context->size_func != nullptr) {
      context->size_func(&width, &height, context->user_data);
      if (width == 0 || height == 0) context->size_only = true;
    }
  }
  return TRUE;
}

// The four pixels of every stored byte in the picture's colours, so that a
// row is converted a byte of the file at a time.
struct PixelQuads {
  guchar rgb[256][12];
};

void fill_pixel_quads(const StreamedPicture& picture, PixelQuads* quads) {
  for (int byte = 0; byte < 256; ++byte) {
    for (int i = 0; i < 4; ++i) {
      Rgb colour = picture.colour(byte >> (6 - 2 * i) & 3);
      guchar* out = quads->rgb[byte] + 3 * i;
      out[0] = colour.red, out[1] = colour.green, out[2] = colour.blue;
    }
  }
}

void fill_pixbuf(const StreamedPicture& picture, GdkPixbuf* pixbuf) {
  PixelQuads quads;
  fill_pixel_quads(picture, &quads);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  gsize stride = static_cast<gsize>(gdk_pixbuf_get_rowstride(pixbuf));
  gsize width = static_cast<gsize>(picture.width());
  for (uint32_t y = 0; y < picture.rows(); ++y) {
    const uint8_t* in = picture.stored_row_from_top(y);
    guchar* out = pixels + y * stride;
    gsize x = 0;
    for (; x + 4 <= width; x += 4) std::memcpy(out + 3 * x, quads.rgb[in[x / 4]], 12);
    // A width that is no multiple of 4 ends inside a byte, on its high
    // pixels.
    if (x < width) std::memcpy(out + 3 * x, quads.rgb[in[x / 4]], 3 * (width - x));
  }
}

// The picture once every byte is in, with a reference for the caller, or
// nullptr with the refusal in `error`.
GdkPixbuf* decoded_pixbuf(LoadContext* context, GError** error) {
  if (context->refusal != nullptr) {
    set_refusal(error, context->refusal);
    return nullptr;
  }
  if (const char* refusal = context->picture.finish()) {
    set_refusal(error, refusal);
    return nullptr;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, context->picture.width(),
                                     static_cast<int>(context->picture.rows()));
  if (pixbuf == nullptr) {
    set_refusal(error, ce2bp::kNotEnoughMemory);
    return nullptr;
  }
  // Written once, top to bottom: a large picture's first-touch faults in
  // 4 KiB pages cost more than the writing.
  ce2bp::platform::advise_huge_pages(gdk_pixbuf_get_pixels(pixbuf), gdk_pixbuf_get_byte_length(pixbuf));
  fill_pixbuf(context->picture, pixbuf);
  return pixbuf;
}

gboolean stop_load(gpointer data, GError** error) {
  auto* context = static_cast<LoadContext*>(data);
  gboolean loaded = context->size_only;
  if (!loaded) {
    if (GdkPixbuf* pixbuf = decoded_pixbuf(context, error)) {
      if (context->prepared_func != nullptr) context->prepared_func(pixbuf, nullptr, context->user_data);
      if (context->updated_func != nullptr) {
        context->updated_func(pixbuf, 0, 0, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf),
                              context->user_data);
      }
      g_object_unref(pixbuf);
      loaded = TRUE;
    }
  }
  delete context;
  return loaded;
}

// gdk_pixbuf_new_from_file hands over the whole file, whose size a regular
// file tells, so that the rows are reserved once; pieces written to a
// GdkPixbufLoader come without one.
GdkPixbuf* load(FILE* file, GError** error) {
  LoadContext context{nullptr, nullptr, nullptr, nullptr, {}};
  struct stat status;
  off_t at = ftello(file);
  uint64_t held = 0;
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && at >= 0 && status.st_size > at) {
    held = static_cast<uint64_t>(status.st_size - at);
    context.picture.set_source_bytes(held);
  }
  // The headers, and the rows of a file of no known size, come in pieces
  // on the stack: the picture costs its rows and the pixbuf alone.
  guchar piece[kReadPiece];
  while (!context.picture.complete()) {
    // A gap before the rows of a regular file is passed over, however far
    // bfOffBits puts them, where the file holds it.
    uint64_t gap = context.picture.bytes_before_rows();
    uint64_t fed = context.picture.bytes_fed();
    if (gap != 0 && fed <= held && gap <= held - fed && fseeko(file, static_cast<off_t>(gap), SEEK_CUR) == 0) {
      context.picture.skipped(gap);
      continue;
    }
    // The rows straight into their reserved place, else a piece. A read
    // that fails part-way has given a shorter file, which the plan then
    // refuses by what is missing.
    size_t room_bytes = 0;
    if (uint8_t* room = context.picture.room(&room_bytes)) {
      size_t got = std::fread(room, 1, room_bytes, file);
      if (got == 0) break;
      context.picture.took(got);
      continue;
    }
    size_t got = std::fread(piece, 1, sizeof piece, file);
    if (got == 0) break;
    if (!load_increment(&context, piece, static_cast<guint>(got), error)) return nullptr;
  }
  return decoded_pixbuf(&context, error);
}

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
  module->load = load;
  module->begin_load = begin_load;
  module->stop_load = stop_load;
  module->load_increment = load_increment;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
  static GdkPixbufModulePattern signature[] = {
      {const_cast<char*>(ce2bp::loaders::kSignature.prefix), const_cast<char*>(ce2bp::loaders::kSignature.mask),
       100},
      {nullptr, nullptr, 0},
  };
  static const gchar* mime_types[] = {"image/x-2bp", nullptr};
  static const gchar* extensions[] = {"2bp", nullptr};
  info->name = const_cast<gchar*>("2bp");
  info->signature = signature;
  info->description = const_cast<gchar*>("Windows CE 2-bit bitmap");
  info->mime_types = const_cast<gchar**>(mime_types);
  info->extensions = const_cast<gchar**>(extensions);
  // Nothing is shared between loads.
  info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
  info->license = const_cast<gchar*>("MIT");
}

}  // extern "C"
