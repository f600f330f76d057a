// Feeds each input to the 2bp loader through gdk-pixbuf's own loader, in
// pieces whose size the input's length and last byte choose, and opens it
// by name as a regular file of known size, and checks both against
// the tests' expectations: the same pixels where the file decodes, else a
// refusal with a reason and no picture. GDK_PIXBUF_MODULE_FILE names a
// cache made for the instrumented module, and XDG_DATA_DIRS the MIME
// database that knows image/x-2bp by its content, as run-loader-fuzzer
// makes them.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/require.h"
#include "tests/loaders/expected_picture.h"

namespace {


void check_pixels(GdkPixbuf* pixbuf, const ce2bp::test::ExpectedPicture& expected) {
  REQUIRE(gdk_pixbuf_get_width(pixbuf) == expected.width);
  REQUIRE(gdk_pixbuf_get_height(pixbuf) == static_cast<int>(expected.rows));
  REQUIRE(gdk_pixbuf_get_n_channels(pixbuf) == 3);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (uint32_t y = 0; y < expected.rows; ++y) {
    for (int32_t x = 0; x < expected.width; ++x) {
      const guchar* p = pixels + static_cast<size_t>(y) * stride + 3 * x;
      REQUIRE((ce2bp::test::Colour{p[0], p[1], p[2]} == expected.colour_at(x, y)));
    }
  }
}

// The file that each input is written to, to be opened by name: in memory,
// and regular, so that the loader knows its size.
int by_name_file = -1;
std::string by_name_path;

}  // namespace

// Loads the module before the first input, so that its coverage counters
// are known from the start.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  by_name_file = memfd_create("fuzz.2bp", MFD_CLOEXEC);
  REQUIRE(by_name_file >= 0);
  by_name_path = "/proc/self/fd/" + std::to_string(by_name_file);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("2bp", nullptr);
  REQUIRE(loader != nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is the file as it is, so that seeds are pictures; the piece
  // size (a fifth of the time everything at once) follows from its length
  // and last byte, so that the fuzzer varies where pieces split the
  // headers and rows.
  size_t chunk = size % 5 == 0 ? SIZE_MAX : 1 + (size * 7 + data[size - 1]) % 67;
  std::vector<uint8_t> file(data, data + size);
  ce2bp::test::ExpectedPicture expected = ce2bp::test::expected_from_file(file);

  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("2bp", &error);
  REQUIRE(loader != nullptr);
  bool written = true;
  for (size_t at = 0; written && at < file.size(); at += chunk) {
    size_t count = file.size() - at < chunk ? file.size() - at : chunk;
    written = gdk_pixbuf_loader_write(loader, file.data() + at, count, &error);
  }
  bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (expected.decodes) {
    REQUIRE(written && closed && pixbuf != nullptr);
    check_pixels(pixbuf, expected);
  } else {
    REQUIRE(!(written && closed));
    REQUIRE(pixbuf == nullptr);
    REQUIRE(error != nullptr && error->message[0] != '\0');
  }
  if (error != nullptr) g_error_free(error);
  g_object_unref(loader);

  // By name gdk-pixbuf sniffs the type, and sends what is no 2-bit bitmap
  // to other loaders, which are not under test, and a 2-bit bitmap whose
  // bytes also read as another type (HTML, say) perhaps elsewhere too.
  if (!ce2bp::test::recognised_as_2bp(file)) return 0;
  REQUIRE(ftruncate(by_name_file, 0) == 0);
  REQUIRE(pwrite(by_name_file, data, size, 0) == static_cast<ssize_t>(size));
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(by_name_path.c_str(), nullptr, nullptr);
  gchar* name = format != nullptr ? gdk_pixbuf_format_get_name(format) : nullptr;
  bool ours = name != nullptr && std::strcmp(name, "2bp") == 0;
  g_free(name);
  if (!ours) return 0;
  GdkPixbuf* by_name = gdk_pixbuf_new_from_file(by_name_path.c_str(), nullptr);
  if (expected.decodes) {
    REQUIRE(by_name != nullptr);
    check_pixels(by_name, expected);
    g_object_unref(by_name);
  } else {
    REQUIRE(by_name == nullptr);
  }
  return 0;
}
