// The gdk-pixbuf loader as GTK programs reach it: gdk-pixbuf reads the
// loader cache named by GDK_PIXBUF_MODULE_FILE (made for the built module
// by gdk-pixbuf's own cache tool) and sniffs MIME types from the database
// that XDG_DATA_DIRS names (made by update-mime-database with the new
// type). Nothing here calls the loader's code directly.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/loaders/address_space_limit.h"
#include "tests/loaders/expected_picture.h"
#include "tests/support/temp_file.h"

namespace ce2bp::test {
namespace {

// A file with a chosen name in a private folder, since gdk-pixbuf and GIO
// also look at names.
class NamedFile {
 public:
  NamedFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    char folder[] = "/tmp/ce2bp-loader-XXXXXX";
    folder_ = mkdtemp(folder);
    path_ = folder_ + "/" + name;
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  ~NamedFile() {
    std::remove(path_.c_str());
    std::remove(folder_.c_str());
  }
  const std::string& path() const { return path_; }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::string path_;
};

struct Loaded {
  GdkPixbuf* pixbuf = nullptr;
  std::string error;
  std::string format;
  ~Loaded() {
    if (pixbuf != nullptr) g_object_unref(pixbuf);
  }
};

void take_error(GError* error, Loaded* loaded) {
  if (error != nullptr) {
    loaded->error = error->message;
    g_error_free(error);
  }
}

void load_file(const std::string& path, Loaded* loaded) {
  GError* error = nullptr;
  loaded->pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  take_error(error, loaded);
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), nullptr, nullptr);
  if (format != nullptr) {
    gchar* name = gdk_pixbuf_format_get_name(format);
    loaded->format = name;
    g_free(name);
  }
}

// Feeds the loader `chunk` bytes at a time, as a program reading from a
// network or a pipe does. `type` empty: the loader sniffs the content.
void load_in_pieces(const std::vector<uint8_t>& bytes, size_t chunk, const char* type, Loaded* loaded) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = type != nullptr ? gdk_pixbuf_loader_new_with_type(type, &error) : gdk_pixbuf_loader_new();
  ASSERT_NE(loader, nullptr) << (error != nullptr ? error->message : "");
  bool written = true;
  for (size_t at = 0; written && at < bytes.size(); at += chunk) {
    size_t count = std::min(chunk, bytes.size() - at);
    written = gdk_pixbuf_loader_write(loader, bytes.data() + at, count, &error);
  }
  bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  take_error(error, loaded);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (closed && written && pixbuf != nullptr) loaded->pixbuf = GDK_PIXBUF(g_object_ref(pixbuf));
  // A refused file must not leave a partial picture behind.
  if (!(closed && written)) {
    EXPECT_EQ(pixbuf, nullptr);
  }
  g_object_unref(loader);
}

void expect_pixels(GdkPixbuf* pixbuf, const ExpectedPicture& expected, const std::string& name) {
  ASSERT_NE(pixbuf, nullptr) << name;
  ASSERT_TRUE(expected.decodes) << name;
  EXPECT_EQ(gdk_pixbuf_get_colorspace(pixbuf), GDK_COLORSPACE_RGB) << name;
  EXPECT_FALSE(gdk_pixbuf_get_has_alpha(pixbuf)) << name;
  ASSERT_EQ(gdk_pixbuf_get_n_channels(pixbuf), 3) << name;
  ASSERT_EQ(gdk_pixbuf_get_bits_per_sample(pixbuf), 8) << name;
  ASSERT_EQ(gdk_pixbuf_get_width(pixbuf), expected.width) << name;
  ASSERT_EQ(gdk_pixbuf_get_height(pixbuf), static_cast<int>(expected.rows)) << name;
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  int wrong = 0;
  for (uint32_t y = 0; y < expected.rows && wrong < 5; ++y) {
    for (int32_t x = 0; x < expected.width && wrong < 5; ++x) {
      const guchar* p = pixels + static_cast<size_t>(y) * stride + 3 * x;
      Colour want = expected.colour_at(x, y);
      if (Colour{p[0], p[1], p[2]} == want) continue;
      ++wrong;
      ADD_FAILURE() << name << ": pixel " << x << "," << y << " is " << int(p[0]) << "," << int(p[1]) << ","
                    << int(p[2]) << ", not " << int(want.red) << "," << int(want.green) << "," << int(want.blue);
    }
  }
}


std::vector<uint8_t> sample_bytes() { return read_file(std::getenv("CE2BP_SAMPLE")); }

TEST(PixbufLoader, OpensEveryPictureOfTheCorpusAndTheSampleByName) {
  for (const TestPicture& picture : corpus()) {
    std::string name = std::to_string(picture.width) + "x" + std::to_string(picture.height);
    NamedFile file("picture.2bp", encode_2bp(picture));
    Loaded loaded;
    load_file(file.path(), &loaded);
    EXPECT_EQ(loaded.error, "") << name;
    EXPECT_EQ(loaded.format, "2bp") << name;
    expect_pixels(loaded.pixbuf, expected_from(picture), name);
  }
  NamedFile sample("ce-sample.2bp", sample_bytes());
  Loaded loaded;
  load_file(sample.path(), &loaded);
  expect_pixels(loaded.pixbuf, expected_from_file(sample_bytes()), "the sample");
}

// The command's PNG of each picture, read back through gdk-pixbuf's own PNG
// loader, has the loader's pixels: the plug-in, which the command runs, and
// the loader give one picture.
TEST(PixbufLoader, GivesThePicturesThatTheCommandWrites) {
  const char* command = std::getenv("CE2BP_CLI");
  if (command == nullptr) GTEST_SKIP() << "the command is not built";
  std::vector<std::vector<uint8_t>> files = {sample_bytes()};
  for (const TestPicture& picture : corpus()) files.push_back(encode_2bp(picture));
  for (const std::vector<uint8_t>& bytes : files) {
    NamedFile file("picture.2bp", bytes);
    std::string png = file.folder() + "/picture.png";
    std::string line = std::string(command) + " convert '" + file.path() + "' '" + png + "'";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
    Loaded from_loader;
    load_file(file.path(), &from_loader);
    Loaded from_command;
    load_file(png, &from_command);
    std::remove(png.c_str());
    ASSERT_NE(from_loader.pixbuf, nullptr) << from_loader.error;
    ASSERT_NE(from_command.pixbuf, nullptr) << from_command.error;
    EXPECT_EQ(from_command.format, "png");
    GdkPixbuf* command_rgb = from_command.pixbuf;
    int width = gdk_pixbuf_get_width(from_loader.pixbuf);
    int height = gdk_pixbuf_get_height(from_loader.pixbuf);
    ASSERT_EQ(gdk_pixbuf_get_width(command_rgb), width);
    ASSERT_EQ(gdk_pixbuf_get_height(command_rgb), height);
    int differing = 0;
    for (int y = 0; y < height; ++y) {
      const guchar* ours = gdk_pixbuf_read_pixels(from_loader.pixbuf) + y * gdk_pixbuf_get_rowstride(from_loader.pixbuf);
      const guchar* theirs = gdk_pixbuf_read_pixels(command_rgb) + y * gdk_pixbuf_get_rowstride(command_rgb);
      int channels = gdk_pixbuf_get_n_channels(command_rgb);
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) differing += ours[3 * x + c] != theirs[channels * x + c];
      }
    }
    EXPECT_EQ(differing, 0) << width << "x" << height;
  }
}

TEST(PixbufLoader, OpensA2BitBmpByItsContent) {
  std::vector<std::vector<uint8_t>> files = {encode_2bp(patterned(37, -9)),
                                              read_file(std::string(std::getenv("CE2BP_TEST_DATA")) + "/pal2.bmp"),
                                              read_file(std::string(std::getenv("CE2BP_TEST_DATA")) + "/pal2color.bmp")};
  for (const std::vector<uint8_t>& bytes : files) {
    NamedFile file("picture.bmp", bytes);
    Loaded loaded;
    load_file(file.path(), &loaded);
    EXPECT_EQ(loaded.format, "2bp");
    expect_pixels(loaded.pixbuf, expected_from_file(bytes), "2-bit .bmp");
  }
}

TEST(PixbufLoader, LeavesAn8BitBmpToTheBmpLoader) {
  std::vector<uint8_t> bytes = eight_bit_bmp(9, 3);
  NamedFile file("picture.bmp", bytes);
  Loaded loaded;
  load_file(file.path(), &loaded);
  EXPECT_EQ(loaded.format, "bmp");
  ASSERT_NE(loaded.pixbuf, nullptr) << loaded.error;
  const guchar* pixels = gdk_pixbuf_read_pixels(loaded.pixbuf);
  // Pixel (4, 2) has index 6 in a grey ramp.
  const guchar* p = pixels + 2 * gdk_pixbuf_get_rowstride(loaded.pixbuf) + 4 * gdk_pixbuf_get_n_channels(loaded.pixbuf);
  EXPECT_EQ(Colour({p[0], p[1], p[2]}), Colour({6, 6, 6}));
}

TEST(PixbufLoader, IncrementalLoadsInOddPiecesGiveTheSamePicture) {
  std::vector<uint8_t> sample = sample_bytes();
  TestPicture unpadded = patterned(13, 5);
  unpadded.last_row_padded = false;
  std::vector<uint8_t> small = encode_2bp(unpadded);
  for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{29}, size_t{69}, size_t{70}, size_t{71},
                       size_t{4093}, size_t{65536}}) {
    for (const char* type : {static_cast<const char*>(nullptr), "2bp"}) {
      std::string name = "pieces of " + std::to_string(chunk) + (type ? " by type" : " sniffed");
      Loaded from_sample;
      load_in_pieces(sample, chunk, type, &from_sample);
      EXPECT_EQ(from_sample.error, "") << name;
      expect_pixels(from_sample.pixbuf, expected_from_file(sample), name);
      Loaded from_small;
      load_in_pieces(small, chunk, type, &from_small);
      expect_pixels(from_small.pixbuf, expected_from(unpadded), name + ", unpadded last row");
    }
  }
}

TEST(PixbufLoader, BytesAfterThePictureAreIgnored) {
  TestPicture picture = patterned(19, 6);
  std::vector<uint8_t> bytes = encode_2bp(picture);
  bytes.resize(bytes.size() + (8 << 20), 0x5C);
  Loaded loaded;
  load_in_pieces(bytes, 1 << 16, "2bp", &loaded);
  expect_pixels(loaded.pixbuf, expected_from(picture), "picture and 8 MiB after it");
}

TEST(PixbufLoader, KeepsOnlyTheRowsNotAGapBeforeThem) {
  // bfOffBits 3 GiB past the headers, in a sparse file: the gap is passed
  // over by name and read and dropped from a stream, so the picture costs
  // its rows, however far they lie.
  TestPicture picture = patterned(9, 3);
  picture.off_bits = 70;
  std::vector<uint8_t> bytes = encode_2bp(picture);
  std::vector<uint8_t> rows(bytes.begin() + 70, bytes.end());
  constexpr uint32_t kGap = 0xC0000000;
  put_u32(bytes, 10, kGap);
  NamedFile file("gap.2bp", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 70));
  {
    std::fstream grow(file.path(), std::ios::in | std::ios::out | std::ios::binary);
    grow.seekp(kGap);
    grow.write(reinterpret_cast<const char*>(rows.data()), static_cast<std::streamsize>(rows.size()));
  }
  GFile* named = g_file_new_for_path(file.path().c_str());
  GFileInputStream* stream = g_file_read(named, nullptr, nullptr);
  ASSERT_NE(stream, nullptr);
  GError* by_name_error = nullptr;
  GError* streamed_error = nullptr;
  GdkPixbuf* by_name;
  GdkPixbuf* streamed;
  {
    // Far less than the gap; a loader that kept it would run out.
    AddressSpaceLimit limit(256u << 20);
    by_name = gdk_pixbuf_new_from_file(file.path().c_str(), &by_name_error);
    streamed = gdk_pixbuf_new_from_stream(G_INPUT_STREAM(stream), nullptr, &streamed_error);
  }
  g_object_unref(stream);
  g_object_unref(named);
  ASSERT_NE(by_name, nullptr) << by_name_error->message;
  ASSERT_NE(streamed, nullptr) << streamed_error->message;
  expect_pixels(by_name, expected_from(picture), "rows after a gap, by name");
  expect_pixels(streamed, expected_from(picture), "rows after a gap, from a stream");
  g_object_unref(by_name);
  g_object_unref(streamed);
}

TEST(PixbufLoader, KeepsNoMoreThanTheRowsNeed) {
  // One pixel wide, 4 bytes a row with the padding, and 4 bytes a row of
  // the picture made of them: rows of 32 MiB and one more row, just past a
  // doubling of the block that gathers them as they arrive. There is room
  // for the rows twice (while they move to a larger block, or beside the
  // picture) and half again, not for a block grown to the next doubling.
  // Read from a stream, whose size the loader cannot know beforehand, the
  // rows arrive piece by piece and the block grows.
  TestPicture picture = patterned(1, (8 << 20) + 1);
  std::vector<uint8_t> bytes = encode_2bp(picture);
  NamedFile file("tall.2bp", bytes);
  rlim_t rows = bytes.size() - picture.off_bits;
  GFile* named = g_file_new_for_path(file.path().c_str());
  GFileInputStream* stream = g_file_read(named, nullptr, nullptr);
  ASSERT_NE(stream, nullptr);
  GError* error = nullptr;
  GdkPixbuf* pixbuf = nullptr;
  {
    AddressSpaceLimit limit(rows / 2 * 5);
    pixbuf = gdk_pixbuf_new_from_stream(G_INPUT_STREAM(stream), nullptr, &error);
  }
  g_object_unref(stream);
  g_object_unref(named);
  ASSERT_NE(pixbuf, nullptr) << error->message;
  expect_pixels(pixbuf, expected_from(picture), "a tall picture");
  g_object_unref(pixbuf);
}

TEST(PixbufLoader, RefusesHostileFilesWithTheReason) {
  for (const HostileCase& c : hostile_cases()) {
    for (size_t chunk : {size_t{1}, size_t{5}, size_t{4096}}) {
      Loaded loaded;
      load_in_pieces(c.bytes, chunk, "2bp", &loaded);
      EXPECT_EQ(loaded.pixbuf, nullptr) << c.name;
      EXPECT_NE(loaded.error.find(c.reason), std::string::npos) << c.name << ": " << loaded.error;
    }
    // Named .2bp, a file gdk-pixbuf sends to this loader is refused with
    // the reason too; one it sends elsewhere (an 8-bit BMP) is not ours.
    NamedFile file("hostile.2bp", c.bytes);
    Loaded loaded;
    load_file(file.path(), &loaded);
    if (loaded.format == "2bp") {
      EXPECT_EQ(loaded.pixbuf, nullptr) << c.name;
      EXPECT_NE(loaded.error.find(c.reason), std::string::npos) << c.name << ": " << loaded.error;
    }
  }
}

TEST(PixbufLoader, RefusesHeadersClaimingMoreThanTheFileHoldsWithoutReservingTheClaim) {
  // 268 MB of rows claimed, 1 MiB present: refused for what is missing,
  // by name (the file's size known) and in pieces (no size), with less
  // room than the claim; a loader that reserved it would run out first.
  std::vector<uint8_t> bytes = headers_claiming(32768, 32767);
  bytes.resize(70 + (1 << 20), 0x1B);
  NamedFile file("claims.2bp", bytes);
  AddressSpaceLimit limit(128u << 20);
  Loaded by_name;
  load_file(file.path(), &by_name);
  Loaded in_pieces;
  load_in_pieces(bytes, 1 << 16, "2bp", &in_pieces);
  EXPECT_EQ(by_name.pixbuf, nullptr);
  EXPECT_NE(by_name.error.find("file ends before its pixel rows"), std::string::npos) << by_name.error;
  EXPECT_EQ(in_pieces.pixbuf, nullptr);
  EXPECT_NE(in_pieces.error.find("file ends before its pixel rows"), std::string::npos) << in_pieces.error;
}

TEST(PixbufLoader, RefusesAtTheHeadersARowTooLongForGdkPixbuf) {
  // gdk-pixbuf holds a row's length in an int, three bytes a pixel: the
  // narrowest such picture would fill a 179 MB file, but its headers alone
  // are refused, whatever follows them.
  std::vector<uint8_t> bytes = encode_2bp(patterned(13, 1));
  put_u32(bytes, 18, 715827882);
  for (size_t chunk : {size_t{1}, size_t{4096}}) {
    Loaded loaded;
    load_in_pieces(bytes, chunk, "2bp", &loaded);
    EXPECT_EQ(loaded.pixbuf, nullptr);
    EXPECT_NE(loaded.error.find("too large for gdk-pixbuf: a row of pixels would pass 2 GiB"), std::string::npos)
        << loaded.error;
  }
  // One pixel narrower, a row of 3 x 715827881 bytes padded to 4, fits.
  put_u32(bytes, 18, 715827881);
  Loaded loaded;
  load_in_pieces(bytes, 4096, "2bp", &loaded);
  EXPECT_NE(loaded.error.find("file ends before its pixel rows"), std::string::npos) << loaded.error;
}

TEST(PixbufLoader, DecodesOrRefusesEveryPrefixAndHeaderExtreme) {
  for (const HostileCase& c : field_and_length_variations()) {
    ExpectedPicture expected = expected_from_file(c.bytes);
    for (size_t chunk : {size_t{3}, size_t{4096}}) {
      Loaded loaded;
      load_in_pieces(c.bytes, chunk, "2bp", &loaded);
      if (expected.decodes) {
        expect_pixels(loaded.pixbuf, expected, c.name);
      } else {
        EXPECT_EQ(loaded.pixbuf, nullptr) << c.name;
        EXPECT_NE(loaded.error, "") << c.name;
      }
    }
  }
}

TEST(PixbufLoader, ScalesForAThumbnailSize) {
  NamedFile file("ce-sample.2bp", sample_bytes());
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_size(file.path().c_str(), 64, 64, &error);
  ASSERT_NE(pixbuf, nullptr) << error->message;
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 48);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 64);
  g_object_unref(pixbuf);
  int width = 0;
  int height = 0;
  ASSERT_NE(gdk_pixbuf_get_file_info(file.path().c_str(), &width, &height), nullptr);
  EXPECT_EQ(width, 240);
  EXPECT_EQ(height, 320);
}

void ask_size_only(GdkPixbufLoader* loader, gint width, gint height, gpointer told) {
  *static_cast<std::pair<gint, gint>*>(told) = {width, height};
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// A program that wants only the size (as gdk_pixbuf_get_file_info does)
// sets it to 0 once told: the loader then needs nothing past the headers,
// and a file cut after them is no error.
TEST(PixbufLoader, ASizeOnlyLoadNeedsOnlyTheHeaders) {
  std::vector<uint8_t> bytes = encode_2bp(patterned(300, -200));
  bytes.resize(70);
  NamedFile file("cut.2bp", bytes);
  int width = 0;
  int height = 0;
  ASSERT_NE(gdk_pixbuf_get_file_info(file.path().c_str(), &width, &height), nullptr);
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 200);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("2bp", nullptr);
  ASSERT_NE(loader, nullptr);
  std::pair<gint, gint> told;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(ask_size_only), &told);
  GError* error = nullptr;
  bool loaded = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) &&
                gdk_pixbuf_loader_close(loader, &error);
  EXPECT_TRUE(loaded) << error->message;
  EXPECT_EQ(told, std::make_pair(300, 200));
  if (error != nullptr) g_error_free(error);
  g_object_unref(loader);
}

TEST(PixbufLoader, LoadsInManyThreadsAtOnce) {
  std::vector<TestPicture> pictures = corpus();
  std::vector<std::unique_ptr<NamedFile>> files;
  for (const TestPicture& picture : pictures) {
    files.push_back(std::make_unique<NamedFile>("picture.2bp", encode_2bp(picture)));
  }
  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 6; ++round) {
        size_t i = (t * 5 + round) % pictures.size();
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(files[i]->path().c_str(), nullptr);
        ExpectedPicture expected = expected_from(pictures[i]);
        bool same = pixbuf != nullptr && gdk_pixbuf_get_width(pixbuf) == expected.width &&
                    gdk_pixbuf_get_height(pixbuf) == static_cast<int>(expected.rows);
        for (uint32_t y = 0; same && y < expected.rows; ++y) {
          const guchar* row = gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf);
          for (int32_t x = 0; same && x < expected.width; ++x) {
            same = Colour{row[3 * x], row[3 * x + 1], row[3 * x + 2]} == expected.colour_at(x, y);
          }
        }
        if (!same) ++mismatches[t];
        if (pixbuf != nullptr) g_object_unref(pixbuf);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

// Whether a pattern matches the leading bytes, by gdk-pixbuf's documented
// rules for a mask: ' ' the byte itself, '!' any other, 'x' any, 'z' zero,
// 'n' non-zero; without a mask every byte is matched exactly.
bool pattern_matches(const GdkPixbufModulePattern& pattern, const std::vector<uint8_t>& bytes) {
  size_t length = std::strlen(pattern.prefix);
  if (bytes.size() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    char rule = pattern.mask != nullptr ? pattern.mask[i] : ' ';
    uint8_t wanted = static_cast<uint8_t>(pattern.prefix[i]);
    bool matched = (rule == ' ' && bytes[i] == wanted) || (rule == '!' && bytes[i] != wanted) || rule == 'x' ||
                   (rule == 'z' && bytes[i] == 0) || (rule == 'n' && bytes[i] != 0);
    if (!matched) return false;
  }
  return true;
}

// gdk-pixbuf built without GIO's MIME sniffing (on Windows, say) chooses
// a loader by the patterns in its loader cache: this loader's must take
// 2-bit bitmaps only, not every file starting "BM".
TEST(PixbufLoader, TheCachedSignatureMatchesOnly2BitBitmaps) {
  GdkPixbufFormat* ours = nullptr;
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* item = formats; item != nullptr; item = item->next) {
    auto* format = static_cast<GdkPixbufFormat*>(item->data);
    if (std::strcmp(format->name, "2bp") == 0) ours = format;
  }
  g_slist_free(formats);
  ASSERT_NE(ours, nullptr);
  std::vector<uint8_t> two_bit = encode_2bp(patterned(8, 2));
  std::vector<uint8_t> four_bit = two_bit;
  put_u16(four_bit, 28, 4);
  std::vector<uint8_t> no_planes = two_bit;
  put_u16(no_planes, 26, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool matched;
  };
  const Case cases[] = {{"2-bit", two_bit, true},
                        {"pal2.bmp", read_file(std::string(std::getenv("CE2BP_TEST_DATA")) + "/pal2.bmp"), true},
                        {"8-bit", eight_bit_bmp(9, 3), false},
                        {"4-bit", four_bit, false},
                        {"no planes", no_planes, false}};
  for (const Case& c : cases) {
    bool matched = false;
    for (GdkPixbufModulePattern* pattern = ours->signature; pattern->prefix != nullptr; ++pattern) {
      matched = matched || (pattern->relevance > 0 && pattern_matches(*pattern, c.bytes));
    }
    EXPECT_EQ(matched, c.matched) << c.name;
  }
}

// The MIME type as GIO and so file managers see it.
std::string guess(const char* name, const std::vector<uint8_t>& bytes) {
  gboolean uncertain = FALSE;
  gchar* type = g_content_type_guess(name, bytes.empty() ? nullptr : bytes.data(), bytes.size(), &uncertain);
  gchar* mime = g_content_type_get_mime_type(type);
  std::string result = mime;
  g_free(mime);
  g_free(type);
  return result;
}

TEST(MimeType, ByNameAndByContent) {
  std::vector<uint8_t> two_bit = encode_2bp(patterned(8, 2));
  EXPECT_EQ(guess("card/photo.2bp", {}), "image/x-2bp");
  EXPECT_EQ(guess("card/PHOTO.2BP", {}), "image/x-2bp");
  EXPECT_EQ(guess(nullptr, two_bit), "image/x-2bp");
  EXPECT_EQ(guess(nullptr, read_file(std::string(std::getenv("CE2BP_TEST_DATA")) + "/pal2.bmp")), "image/x-2bp");
  EXPECT_EQ(guess(nullptr, eight_bit_bmp(9, 3)), "image/bmp");
  // No wider than the recognition: a BMP of 2 bits but no planes, or of
  // one plane and 4 bits, is an ordinary BMP.
  std::vector<uint8_t> no_planes = two_bit;
  put_u16(no_planes, 26, 0);
  EXPECT_EQ(guess(nullptr, no_planes), "image/bmp");
  std::vector<uint8_t> four_bit = two_bit;
  put_u16(four_bit, 28, 4);
  EXPECT_EQ(guess(nullptr, four_bit), "image/bmp");
  std::vector<uint8_t> high_planes = two_bit;
  put_u16(high_planes, 26, 0x0101);
  EXPECT_EQ(guess(nullptr, high_planes), "image/bmp");
  gchar* two_bp = g_content_type_from_mime_type("image/x-2bp");
  gchar* bmp = g_content_type_from_mime_type("image/bmp");
  EXPECT_TRUE(g_content_type_is_a(two_bp, bmp));
  g_free(two_bp);
  g_free(bmp);
}

// Runs the thumbnailer entry's command line as a file manager does: %s
// the size, %u the file's URI, %o the PNG to write.
TEST(Thumbnailer, WritesAPngThumbnailOfTheRequestedSize) {
  if (std::getenv("CE2BP_SANITIZED") != nullptr) {
    GTEST_SKIP() << "the system's thumbnailer cannot load a module built with sanitizers";
  }
  GKeyFile* entry = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(entry, std::getenv("CE2BP_THUMBNAILER_ENTRY"), G_KEY_FILE_NONE, nullptr));
  gchar* exec = g_key_file_get_string(entry, "Thumbnailer Entry", "Exec", nullptr);
  gchar** types = g_key_file_get_string_list(entry, "Thumbnailer Entry", "MimeType", nullptr, nullptr);
  ASSERT_NE(exec, nullptr);
  ASSERT_NE(types, nullptr);
  EXPECT_STREQ(types[0], "image/x-2bp");
  NamedFile picture("ce sample.2bp", sample_bytes());
  std::string output = picture.folder() + "/thumbnail.png";
  gchar* uri = g_filename_to_uri(picture.path().c_str(), nullptr, nullptr);
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(exec, nullptr, &argv, nullptr));
  for (gchar** word = argv; *word != nullptr; ++word) {
    std::string value = *word;
    if (value == "%s") value = "128";
    if (value == "%u") value = uri;
    if (value == "%o") value = output;
    g_free(*word);
    *word = g_strdup(value.c_str());
  }
  gint status = 0;
  gchar* errors = nullptr;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &errors, &status, nullptr));
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << errors;

  GError* error = nullptr;
  GdkPixbuf* thumbnail = gdk_pixbuf_new_from_file(output.c_str(), &error);
  ASSERT_NE(thumbnail, nullptr) << error->message;
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(output.c_str(), nullptr, nullptr);
  ASSERT_NE(format, nullptr);
  gchar* format_name = gdk_pixbuf_format_get_name(format);
  EXPECT_STREQ(format_name, "png");
  EXPECT_EQ(gdk_pixbuf_get_width(thumbnail), 96);
  EXPECT_EQ(gdk_pixbuf_get_height(thumbnail), 128);
  // Inside areas of one colour the scaled picture keeps it: the title bar
  // (navy) and the rings' centre (teal) of the sample.
  ExpectedPicture expected = expected_from_file(sample_bytes());
  const guchar* pixels = gdk_pixbuf_read_pixels(thumbnail);
  int stride = gdk_pixbuf_get_rowstride(thumbnail);
  int channels = gdk_pixbuf_get_n_channels(thumbnail);
  struct Spot {
    int x, y, source_x, source_y;
  };
  for (Spot spot : {Spot{48, 4, 120, 10}, Spot{48, 52, 120, 130}, Spot{48, 124, 120, 310}}) {
    const guchar* p = pixels + spot.y * stride + spot.x * channels;
    Colour want = expected.colour_at(spot.source_x, spot.source_y);
    EXPECT_NEAR(p[0], want.red, 2) << spot.x << "," << spot.y;
    EXPECT_NEAR(p[1], want.green, 2) << spot.x << "," << spot.y;
    EXPECT_NEAR(p[2], want.blue, 2) << spot.x << "," << spot.y;
  }
  g_free(format_name);
  g_object_unref(thumbnail);
  std::remove(output.c_str());
  g_free(errors);
  g_strfreev(argv);
  g_free(uri);
  g_strfreev(types);
  g_free(exec);
  g_key_file_free(entry);
}

}  // namespace
}  // namespace ce2bp::test
