// Runs the ce2bp command as a user would, in a scratch directory, and checks
// what it writes, says and answers. CE2BP_CLI holds the command: the native
// program, or the Windows one behind the Wine launcher (then CE2BP_CLI_WINDOWS
// is set and the PNG cases, which only the native build offers, are skipped).
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/bitmap_writer.h"
#include "tests/support/temp_file.h"

namespace ce2bp::test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test its own scratch directory and the means to run the command there. The usual
// order in a test is put(), run(), then get() or files() for what was written.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* command = std::getenv("CE2BP_CLI");
    ASSERT_NE(command, nullptr) << "CE2BP_CLI is not set";
    command_ = command;
    windows_ = std::getenv("CE2BP_CLI_WINDOWS") != nullptr;
    directory_ = fs::temp_directory_path() /
                 ("ce2bp-cli-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted earlier run may have left under the same name, since the tests
    // compare complete directory listings.
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  // Runs the command in the scratch directory with `arguments`.
  Outcome run(const std::string& arguments) {
    // After the cd, file names in `arguments` and the two capture files are all relative to the
    // scratch directory. The captures exist there while the command runs.
    std::string line = "cd '" + directory_.string() + "' && " + command_ + " " + arguments +
                       " >out.txt 2>err.txt";
    int status = std::system(line.c_str());
    // The initialisers are evaluated in order, and both files are read before the removal below. A
    // status of -1 means the process that system() waited for did not exit normally.
    Outcome result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(directory_ / "out.txt"),
               slurp(directory_ / "err.txt")};
    // Without these removals the captures would turn up in files() and break the listings the
    // tests expect.
    fs::remove(directory_ / "out.txt");
    fs::remove(directory_ / "err.txt");
    if (windows_) {  // Windows text streams end lines with CR LF
      for (std::string* text : {&result.out, &result.err}) {
        text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
      }
    }
    return result;
  }

  // The stream closes on return, so the bytes are on disk before a following run(). An existing
  // file of that name is replaced.
  void put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(directory_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::vector<uint8_t> get(const std::string& name) { return read_file((directory_ / name).string()); }

  std::vector<std::string> files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) names.push_back(entry.path().filename().string());
    // Directory iteration gives names in no set order, while the tests compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string command_;
  bool windows_ = false;
  fs::path directory_;
};

TestPicture sample_picture() {
  TestPicture picture = patterned(37, 5);
  // Four entries of four bytes, each blue, green, red and a reserved zero. The second entry, 0 0
  // 255 0, is therefore red and the third blue.
  picture.palette = {0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  return picture;
}

// Nibble x of a DIB row by the 4-bit rule.
uint8_t dib_pixel(const std::vector<uint8_t>& bmp, size_t row_start, uint32_t x) {
  // Two pixels share a byte, the left one in the high half: x = 4 reads the high half of byte 2,
  // and x = 5 its low half.
  uint8_t byte = bmp[row_start + x / 2];
  return x % 2 ? byte & 0x0F : byte >> 4;
}

TEST_F(CliTest, ConvertsToABmpOfTheFourBitRowsAndTheFileColours) {
  TestPicture picture = sample_picture();
  put("in.2bp", encode_2bp(picture));
  Outcome result = run("convert in.2bp out.bmp");
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<uint8_t> bmp = get("out.bmp");
  // 14 bytes of file header, then 104 for a 40-byte info header and 16 colours of 4 bytes. A row
  // of 37 half-byte pixels takes 19 bytes, padded to 20, so the file has 218 bytes.
  ASSERT_EQ(bmp.size(), 14u + 104u + 20u * 5u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(bmp[10], 118);         // pixels right after 16 colours
  EXPECT_EQ(bmp[14], 40);          // a plain info header
  EXPECT_EQ(bmp[14 + 14], 4);      // 4 bits per pixel
  // The palette starts at 14 + 40 = 54, and these 16 bytes are its first four entries, which must
  // match the source's bytes unchanged.
  EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54, bmp.begin() + 70),
            std::vector<uint8_t>(picture.palette.begin(), picture.palette.end()));
  // Rows are compared in stored order on both sides, without a flip.
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t x = 0; x < 37; ++x) {
      ASSERT_EQ(dib_pixel(bmp, 118 + y * 20, x), picture.pixels[y * 37 + x]) << x << "," << y;
    }
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"in.2bp", "out.bmp"})) << "a temporary file was left";
}

// Returns one palette index per byte, top row first, and fills the other results through the
// pointers. A file that cannot be opened gives an empty vector and leaves those results untouched.
std::vector<uint8_t> read_png(const fs::path& path, png_uint_32* width, png_uint_32* height,
                              int* bit_depth, std::vector<png_color>* palette) {
  FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return {};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> indexes;
  // libpng reports an error by jumping back here with a non-zero value, which skips the reading
  // and goes on to the clean-up.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    int colour_type;
    png_get_IHDR(png, info, width, height, bit_depth, &colour_type, nullptr, nullptr, nullptr);
    png_colorp colours;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    // The colours belong to `info`, which is destroyed below, so they are copied.
    palette->assign(colours, colours + count);
    // The bit depth was fetched before this call, so it is still the file's own. Without
    // unpacking, a 37-pixel row at 2 bits would arrive as 10 packed bytes instead of 37.
    png_set_packing(png);  // one index per byte from here on
    indexes.resize(static_cast<size_t>(*width) * *height);
    for (png_uint_32 y = 0; y < *height; ++y) png_read_row(png, &indexes[y * *width], nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return indexes;
}

TEST_F(CliTest, ConvertsToAnIndexedTwoBitPngTopRowFirst) {
  if (windows_) GTEST_SKIP() << "PNG output is native only";
  // Runs the same pixels as a bottom-up and then a top-down file. The second round finds out.png
  // from the first, hence --force.
  for (int32_t height : {5, -5}) {
    TestPicture picture = sample_picture();
    picture.height = height;
    put("in.2bp", encode_2bp(picture));
    Outcome result = run("convert --force in.2bp out.png");
    ASSERT_EQ(result.status, 0) << result.err;
    png_uint_32 width = 0, rows = 0;
    int depth = 0;
    std::vector<png_color> palette;
    std::vector<uint8_t> indexes = read_png(directory_ / "out.png", &width, &rows, &depth, &palette);
    ASSERT_EQ(width, 37u);
    ASSERT_EQ(rows, 5u);
    EXPECT_EQ(depth, 2);
    ASSERT_EQ(palette.size(), 4u);
    // The source holds blue first and PNG holds red first, so these two checks would catch swapped
    // channels.
    EXPECT_EQ(palette[1].red, 255);
    EXPECT_EQ(palette[2].blue, 255);
    for (uint32_t y = 0; y < 5; ++y) {
      // Bottom-up files store the PNG's top row last.
      uint32_t stored = height > 0 ? 4 - y : y;
      for (uint32_t x = 0; x < 37; ++x) {
        ASSERT_EQ(indexes[y * 37 + x], picture.pixels[stored * 37 + x]) << x << "," << y;
      }
    }
  }
}

TEST_F(CliTest, NeverOverwritesWithoutForce) {
  put("in.2bp", encode_2bp(sample_picture()));
  // Three bytes that cannot pass for a converted picture, so any write to the file shows.
  put("out.bmp", {'o', 'l', 'd'});
  Outcome refused = run("convert in.2bp out.bmp");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("out.bmp: already exists"), std::string::npos) << refused.err;
  EXPECT_EQ(get("out.bmp"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // The refused run must not leave a partial or temporary file either.
  EXPECT_EQ(files(), (std::vector<std::string>{"in.2bp", "out.bmp"}));
  Outcome forced = run("convert --force in.2bp out.bmp");
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(get("out.bmp").size(), 14u + 104u + 100u);
}

TEST_F(CliTest, EachBadFileGetsOneLineAndTheOthersAreStillConverted) {
  std::vector<uint8_t> good = encode_2bp(sample_picture());
  // Five rows of 37 two-bit pixels need at least 50 bytes, so cutting 30 shortens the rows and
  // leaves the headers and palette whole.
  std::vector<uint8_t> truncated(good.begin(), good.end() - 30);
  std::vector<uint8_t> four_bit = good;
  // Offset 28 is the bit count: 14 bytes of file header plus 14 into the info header. Nothing else
  // changes, so the depth alone must cause the rejection.
  put_u16(four_bit, 28, 4);
  put("a.2bp", good);
  put("short.2bp", truncated);
  put("four.2bp", four_bit);
  fs::create_directory(directory_ / "out");
  Outcome result = run("convert a.2bp short.2bp four.2bp missing.2bp -o out");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("short.2bp: file ends before its pixel rows"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("four.2bp: not a 2-bit bitmap"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("missing.2bp: cannot open"), std::string::npos) << result.err;
  // Three lines for three bad files also shows that the good one adds nothing to standard error.
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 3) << result.err;
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(directory_ / "out")) written.push_back(entry.path().filename().string());
  EXPECT_EQ(written, (std::vector<std::string>{"a.bmp"})) << "failed files left output behind";
}

TEST_F(CliTest, InfoReportsSizeRowOrderAndColours) {
  TestPicture picture = sample_picture();
  // A negative height marks the top row as stored first; the report is expected to give the plain
  // 5 and state the order separately.
  picture.height = -5;
  put("top.2bp", encode_2bp(picture));
  std::vector<uint8_t> eight_bit = encode_2bp(sample_picture());
  put_u16(eight_bit, 28, 8);
  put("eight.bmp", eight_bit);
  Outcome text = run("info top.2bp eight.bmp");
  // A readable file of another depth is an answer here and not a failure, so the status stays 0.
  // The missing file in the JSON run below is what makes it 1.
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out,
            "top.2bp: 2-bit bitmap, 37 x 5, top row first, palette #000000 #ff0000 #0000ff #ffffff\n"
            "eight.bmp: not a 2-bit bitmap\n");
  Outcome json = run("info --json top.2bp eight.bmp missing.2bp");
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out,
            "[\n"
            "  {\"file\": \"top.2bp\", \"supported\": true, \"width\": 37, \"height\": 5, "
            "\"rows\": \"top-down\", \"palette\": [\"#000000\", \"#ff0000\", \"#0000ff\", \"#ffffff\"]},\n"
            "  {\"file\": \"eight.bmp\", \"supported\": false},\n"
            "  {\"file\": \"missing.2bp\", \"supported\": false, \"error\": \"cannot open\"}\n"
            "]\n");
  // The failure is expected in both places: inside the JSON and as a message on standard error,
  // which keeps standard output parseable.
  EXPECT_EQ(json.err, "ce2bp: missing.2bp: cannot open\n");
}

TEST_F(CliTest, PluginShowsTheInformationStrings) {
  Outcome about = run("plugin");
  EXPECT_EQ(about.status, 0) << about.err;
  EXPECT_EQ(about.out,
            "interface:   00IN\n"
            "plug-in:     2bp reader plug-in ver 1.0\n"
            "files:       *.2bp\n"
            "format name: 2bp(WindowsCE 2bit BMP)\n");
}

TEST_F(CliTest, UsageErrorsHelpAndVersion) {
  // Status 2 stands for a command line that makes no sense: a lone input without an output, an
  // unknown subcommand, or no arguments. Failures while working on files give 1.
  EXPECT_EQ(run("convert only-one.2bp").status, 2);
  EXPECT_EQ(run("frobnicate").status, 2);
  EXPECT_EQ(run("").status, 2);
  Outcome help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("convert"), std::string::npos);
  Outcome version = run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("ce2bp 1.0"), std::string::npos);
  // The input has to exist and be valid, so that the output's extension is the one thing left to
  // object to.
  put("in.2bp", encode_2bp(sample_picture()));
  Outcome unknown = run("convert in.2bp out.gif");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("unknown output type"), std::string::npos);
}

}  // namespace
}  // namespace ce2bp::test
