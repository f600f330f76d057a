// convert into 2bp: every kind of PNG, BMP and 2bp input with every kind of
// palette gives the 2bp the rules say, byte for byte; each file written is
// read back by the plug-in and by netpbm, and comes back the same through a
// PNG; hostile inputs get one line and leave nothing behind.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "tests/cli/cli_fixture.h"
#include "tests/cli/picture_inputs.h"
#include "tests/support/temp_file.h"

namespace ce2bp::test {
namespace {

namespace fs = std::filesystem;

std::string stem(const std::string& name) { return name.substr(0, name.find_last_of('.')); }

size_t pixels_at(const std::vector<uint8_t>& bmp) {
  return bmp[10] | bmp[11] << 8 | bmp[12] << 16 | static_cast<size_t>(bmp[13]) << 24;
}

struct PaletteCase {
  const char* name;
  const char* option;
  std::array<Colour, 4> colours;  // for a given palette
};

const std::array<Colour, 4> kCeGreys = {Colour{0, 0, 0}, Colour{0x80, 0x80, 0x80}, Colour{0xC0, 0xC0, 0xC0},
                                        Colour{0xFF, 0xFF, 0xFF}};
const std::array<Colour, 4> kGiven = {Colour{0xFF, 0xFF, 0xFF}, Colour{0x10, 0x20, 0x30}, Colour{0xE0, 0x40, 0x20},
                                      Colour{0x20, 0xC0, 0x40}};

// Dark to light by luma (BT.601), ties by the RGB value, as the manual
// orders a true-colour picture's own colours and the colours chosen.
bool darker(const Colour& a, const Colour& b) {
  auto key = [](const Colour& c) {
    return std::make_pair(299 * c.red + 587 * c.green + 114 * c.blue, c.red << 16 | c.green << 8 | c.blue);
  };
  return key(a) < key(b);
}

// The colours of a picture of at most four, in luma order, unused entries
// black: what choose gives it.
std::array<Colour, 4> own_colours_by_luma(const Shown& shown) {
  std::vector<Colour> distinct;
  for (const Colour& c : shown.colours) {
    if (std::find(distinct.begin(), distinct.end(), c) == distinct.end()) distinct.push_back(c);
  }
  std::sort(distinct.begin(), distinct.end(), darker);
  std::array<Colour, 4> colours = {};
  std::copy(distinct.begin(), distinct.end(), colours.begin());
  return colours;
}

// Each pixel's entry among `colours`, which hold every colour it shows.
std::vector<uint8_t> exact_indexes(const Shown& shown, const std::array<Colour, 4>& colours) {
  std::vector<uint8_t> indexes;
  for (const Colour& c : shown.colours) {
    indexes.push_back(static_cast<uint8_t>(std::find(colours.begin(), colours.end(), c) - colours.begin()));
  }
  return indexes;
}

// The palette and indexes the rules give `shown` under `palette`.
void expected_mapping(const Shown& shown, const PaletteCase& palette, std::array<Colour, 4>* colours,
                      std::vector<uint8_t>* indexes) {
  if (std::string(palette.name) == "auto") {
    auto_palette(shown, colours, indexes);
    return;
  }
  if (std::string(palette.name) == "choose") {
    // A picture of at most four colours keeps exactly those.
    *colours = own_colours_by_luma(shown);
    *indexes = exact_indexes(shown, *colours);
    return;
  }
  *colours = palette.colours;
  indexes->clear();
  for (const Colour& c : shown.colours) indexes->push_back(nearest_of(palette.colours, c));
}

class WriteTest : public CliTest {
 protected:
  // Reads every 2bp in `folder` back through the plug-in (the command's
  // own 2bp -> BMP, which in the Windows build is the real DLL) and
  // through bmptopnm, and checks both against its expected colours.
  void check_read_back(const std::string& folder, const std::vector<InputCase>& inputs,
                       const PaletteCase& palette) {
    Outcome back = run("convert -o back-" + folder + " " + folder + "/*.2bp");
    ASSERT_EQ(back.status, 0) << back.err;
    for (const InputCase& input : inputs) {
      SCOPED_TRACE(input.name);
      std::array<Colour, 4> colours;
      std::vector<uint8_t> indexes;
      expected_mapping(input.shown, palette, &colours, &indexes);
      ReadTwoBit plugin = read_4bit_bmp(get("back-" + folder + "/" + stem(input.name) + ".bmp"));
      ASSERT_EQ(plugin.error, "");
      EXPECT_EQ(plugin.indexes, indexes) << "the plug-in reads other pixels";
      EXPECT_EQ(plugin.palette, colours);
      NetpbmRead netpbm = read_with_bmptopnm(at(folder + "/" + stem(input.name) + ".2bp").string());
      ASSERT_EQ(netpbm.error, "");
      ASSERT_EQ(netpbm.colours.size(), indexes.size());
      for (size_t i = 0; i < indexes.size(); ++i) {
        ASSERT_EQ(netpbm.colours[i], colours[indexes[i]]) << "pixel " << i << " as netpbm reads it";
      }
    }
  }

  // 2bp -> PNG -> 2bp: the same bytes for every file in `folder`.
  void check_round_trip(const std::string& folder) {
    Outcome to_png = run("convert --to png -o png-" + folder + " " + folder + "/*.2bp");
    ASSERT_EQ(to_png.status, 0) << to_png.err;
    // Without --to a PNG becomes a 2bp.
    Outcome again = run("convert -o again-" + folder + " png-" + folder + "/*.png");
    ASSERT_EQ(again.status, 0) << again.err;
    for (const std::string& name : files(folder)) {
      EXPECT_EQ(get("again-" + folder + "/" + name), get(folder + "/" + name)) << name << " changed through a PNG";
    }
  }
};

TEST_F(WriteTest, EveryInputKindWithEveryPaletteGivesTheRulesTwoBitBitmap) {
  // An even height: the pattern's rows are then no mirror of each other, so
  // rows read in the wrong order show.
  std::vector<InputCase> inputs = input_kinds(37, 6);
  std::string names;
  for (const InputCase& input : inputs) {
    put(input.name, input.bytes);
    names += " " + input.name;
  }
  const PaletteCase palettes[] = {
      {"auto", "", {}},
      {"gray", "--palette gray", kCeGreys},
      {"given", "--palette '#FFFFFF,#102030,#e04020,#20C040'", kGiven},
      {"choose", "--palette choose", {}},
  };
  for (const PaletteCase& palette : palettes) {
    SCOPED_TRACE(palette.name);
    std::string folder = palette.name;
    // --to 2bp: a 2bp named as an operand is written again too.
    Outcome result = run(std::string("convert --to 2bp ") + palette.option + " -o " + folder + names);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    for (const InputCase& input : inputs) {
      SCOPED_TRACE(input.name);
      std::array<Colour, 4> colours;
      std::vector<uint8_t> indexes;
      expected_mapping(input.shown, palette, &colours, &indexes);
      EXPECT_EQ(get(folder + "/" + stem(input.name) + ".2bp"),
                expected_2bp(37, 6, colours, indexes, input.shown.x_pixels_per_metre, input.shown.y_pixels_per_metre));
    }
    check_read_back(folder, inputs, palette);
    check_round_trip(folder);
  }
}

TEST_F(WriteTest, ALargePictureCrossesEveryBufferAndRowTail) {
  // 4099 pixels: a row tail of three pixels; 1100 rows of 1028 bytes pass
  // the blocks the rows are kept in, and the PNG is megabytes of rows.
  for (const InputCase& input : input_kinds(4099, 1100)) {
    if (input.name != "rgb8.png" && input.name != "pal4-long.png" && input.name != "bmp24-topdown.bmp") continue;
    SCOPED_TRACE(input.name);
    put(input.name, input.bytes);
    for (const char* palette : {"auto", "gray"}) {
      SCOPED_TRACE(palette);
      fs::remove(at("out.2bp"));
      Outcome result = run(std::string("convert --palette ") + palette + " " + input.name + " out.2bp");
      ASSERT_EQ(result.status, 0) << result.err;
      std::array<Colour, 4> colours;
      std::vector<uint8_t> indexes;
      expected_mapping(input.shown, PaletteCase{palette, "", kCeGreys}, &colours, &indexes);
      EXPECT_TRUE(get("out.2bp") == expected_2bp(4099, 1100, colours, indexes, input.shown.x_pixels_per_metre,
                                                 input.shown.y_pixels_per_metre));
    }
  }
}

TEST_F(WriteTest, MemoryHoldsTheOutputAndARowNotThePicture) {
  // 8192 x 8192 pixels of two colours: 16 MiB of 2bp, 8 KiB a row, and 64
  // MiB as one index a pixel, which a copy of the picture would need.
  if (!limits_apply_) GTEST_SKIP() << "a limit on virtual memory needs the native command as it is";
  std::vector<std::vector<uint8_t>> rows(8192, std::vector<uint8_t>(1024, 0x5A));
  put("big.png", png_bytes(8192, 8192, 1, 3, false, rows, {{0, 0, 0}, {255, 255, 255}}, {}, 0, 0));
  Outcome result = run("convert big.png big.2bp", "ulimit -v 80000;");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(get("big.2bp").size(), 70u + 2048u * 8192u);
  // Choosing the colours reads the picture twice rather than keeping it.
  Outcome chosen = run("convert --palette choose big.png chosen.2bp", "ulimit -v 80000;");
  EXPECT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(get("chosen.2bp"), get("big.2bp"));
}

// Pictures whose reading once held many times what they store, each under a
// limit on virtual memory that the old excess passes: an interlaced packed
// grey with a transparent key, once widened to grey and alpha and held
// whole (2 bytes a pixel for 1/4), and a strip as wide as the limit lets
// its rows be, dithered, once with two rows of 32-bit error terms.
TEST_F(WriteTest, MemoryHoldsWhatThePictureStoresAndOneRowOfError) {
  if (!limits_apply_) GTEST_SKIP() << "a limit on virtual memory needs the native command as it is";
  const uint32_t side = 8192;
  std::vector<std::vector<uint8_t>> rows(side, std::vector<uint8_t>(side / 4));
  // 2-bit levels (x + y) % 4; level 1 is the key and shows as the white
  // background, as level 3 does: auto keeps black, #AAAAAA and white.
  std::vector<uint8_t> indexes;
  indexes.reserve(size_t{side} * side);
  const uint8_t index_of_level[4] = {0, 2, 1, 2};
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      rows[y][x / 4] |= static_cast<uint8_t>(((x + y) % 4) << (6 - 2 * (x % 4)));
      indexes.push_back(index_of_level[(x + y) % 4]);
    }
  }
  put("keyed.png", png_bytes(side, side, 2, 0, true, rows, {}, {1}, 0, 0));
  Outcome keyed = run("convert keyed.png keyed.2bp", "ulimit -v 100000;");
  EXPECT_EQ(keyed.status, 0) << keyed.err;
  EXPECT_TRUE(get("keyed.2bp") == expected_2bp(side, side, {Colour{0, 0, 0}, Colour{0xAA, 0xAA, 0xAA},
                                                           Colour{0xFF, 0xFF, 0xFF}, Colour{0, 0, 0}},
                                               indexes, 0, 0));

  const uint32_t wide = 20000000;
  std::vector<std::vector<uint8_t>> strip(1, std::vector<uint8_t>(wide));
  for (uint32_t x = 0; x < wide; ++x) strip[0][x] = static_cast<uint8_t>(x % 251);
  put("strip.png", png_bytes(wide, 1, 8, 0, false, strip, {}, {}, 0, 0));
  Outcome dithered = run("convert --palette gray --dither strip.png strip.2bp", "ulimit -v 400000;");
  EXPECT_EQ(dithered.status, 0) << dithered.err;
  // On one row Floyd-Steinberg hands each pixel 7/16 of its left
  // neighbour's miss, in sixteenths rounded half away from zero.
  std::vector<uint8_t> expected;
  expected.reserve(wide);
  long handed = 0;
  for (uint32_t x = 0; x < wide; ++x) {
    long rounded = handed >= 0 ? (handed + 8) / 16 : -((-handed + 8) / 16);
    uint8_t wanted = static_cast<uint8_t>(std::clamp<long>(strip[0][x] + rounded, 0, 255));
    uint8_t index = nearest_of(kCeGreys, Colour{wanted, wanted, wanted});
    expected.push_back(index);
    handed = 7 * (long{wanted} - kCeGreys[index].red);
  }
  EXPECT_TRUE(get("strip.2bp") == expected_2bp(wide, 1, kCeGreys, expected, 0, 0)) << "not Floyd-Steinberg";
}

// A job that needs more than all the memory the process can have is
// refused before it allocates, in the command's one line: a control group's
// limit would have the kernel kill the run half way through. The group's
// limit is shown to the command in a mount namespace of its own, as the
// unified hierarchy names it (memory.max of the root group, which every
// group's walk up reaches); the address-space limit is real.
TEST_F(WriteTest, AJobLargerThanAllMemoryLeftIsRefusedInOneLine) {
  // The widest strip the size rule admits, and one that a limit refuses.
  std::vector<uint8_t> widest = png_bytes(715827882, 1, 8, 0, false, {std::vector<uint8_t>(715827882)}, {}, {}, 0, 0);
  put("widest.png", widest);
  widest = {};
  put("strip.png", png_bytes(20000000, 1, 8, 0, false, {std::vector<uint8_t>(20000000, 0x60)}, {}, {}, 0, 0));
  put("small.png", input_kinds(37, 5)[0].bytes);
  // A 32-bit BMP strip whose row as stored, 36 MB, is what passes the
  // limit: the rest of the job, dithered, is 86 MB.
  std::vector<uint8_t> headers = input_kind(37, 5, "bmp24.bmp").bytes;
  headers.resize(54);
  put_u32(headers, 18, 9000000);
  put_u32(headers, 22, 1);
  put_u16(headers, 28, 32);
  put("strip.bmp", headers);
  fs::resize_file(at("strip.bmp"), 54 + 36000000);
  bool namespaces = limits_apply_ && std::system("unshare --mount true 2>/dev/null") == 0;
  std::string group_limit =
      "unshare --mount sh -c 'mount -t tmpfs none /sys/fs/cgroup && echo 100000000 >/sys/fs/cgroup/memory.max "
      "&& exec \"$0\" \"$@\"'";
  // The same limit with a carriage return and a sign before the number, as
  // a mock of /sys written on another system may spell it: still a limit.
  std::string spelled_limit = group_limit, plain = "echo 100000000";
  spelled_limit.replace(spelled_limit.find(plain), plain.size(), "printf \"\\r+100000000\\n\"");
  struct Case {
    const char* input;
    std::string setup;  // empty: the Windows build's own 2 GiB
    bool refused;
  };
  std::vector<Case> cases;
  if (windows_) cases.push_back({"widest.png", "", true});
  if (limits_apply_) cases.push_back({"widest.png", "ulimit -v 2000000;", true});
  if (namespaces) {
    cases.push_back({"strip.png", group_limit, true});
    cases.push_back({"strip.bmp", group_limit, true});
    cases.push_back({"small.png", group_limit, false});
    cases.push_back({"strip.png", spelled_limit, true});
  }
  if (cases.empty()) GTEST_SKIP() << "no limit to put on this command";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " under " + c.setup);
    Outcome result = run("convert --palette gray --dither " + std::string(c.input) + " out.2bp", c.setup);
    if (c.refused) {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "ce2bp: " + std::string(c.input) + ": not enough memory\n");
      EXPECT_FALSE(fs::exists(at("out.2bp")));
    } else {
      EXPECT_EQ(result.status, 0) << result.err;
    }
    fs::remove(at("out.2bp"));
  }
}

std::string too_many_colours(const std::string& name, size_t colours) {
  return "ce2bp: " + name + ": has " + std::to_string(colours) +
         " colours; a 2bp holds 4: use --palette gray or --palette C1,C2,C3,C4 (--dither spreads the error), or "
         "--palette choose to pick four\n";
}

// Colours whose products with the golden-ratio multiplier are the smallest:
// the ones a multiplicative hash of a colour starts at its first slots,
// whatever the size of its table. A hostile picture can pick them.
std::vector<uint32_t> crowding_colours(size_t count) {
  constexpr uint32_t kInverse = 244002641u;  // 2654435761 * 244002641 == 1 (mod 2^32)
  std::vector<uint32_t> colours;
  for (uint32_t product = 0; colours.size() < count; ++product) {
    uint32_t colour = product * kInverse;
    if (colour < (1u << 24)) colours.push_back(colour);
  }
  return colours;
}

TEST_F(WriteTest, ColoursPickedToCrowdOneSlotAreCountedExactly) {
  struct Case {
    const char* name;
    size_t crowding;        // met first, in the order above
    uint32_t then_spread;   // then colours spread over the cube, 1 a pixel
    bool crowding_again;    // then the crowding ones again, backwards
  };
  const Case kCases[] = {
      {"crowding, each once", 32768, 0, false},
      {"a few crowding, then many more", 300, 40000, false},
      {"crowding, met again", 2000, 0, true},
      {"crowding among spread", 130, 5, true},
      {"spread, met again", 0, 5000, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> pixels = crowding_colours(c.crowding);
    for (uint32_t i = 0; i < c.then_spread; ++i) pixels.push_back((i * 40503u + 7u) & 0xFFFFFF);
    if (c.crowding_again) pixels.insert(pixels.end(), pixels.rbegin(), pixels.rend());
    constexpr uint32_t kWidth = 256;
    uint32_t height = static_cast<uint32_t>((pixels.size() + kWidth - 1) / kWidth);
    // The last row is filled up with the first colour.
    std::vector<std::vector<uint8_t>> rows(height);
    for (uint32_t i = 0; i < kWidth * height; ++i) {
      uint32_t colour = i < pixels.size() ? pixels[i] : pixels[0];
      rows[i / kWidth].insert(rows[i / kWidth].end(), {static_cast<uint8_t>(colour >> 16),
                                                       static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)});
    }
    put("crowd.png", png_bytes(kWidth, height, 8, 2, false, rows, {}, {}, 0, 0));
    size_t distinct = std::set<uint32_t>(pixels.begin(), pixels.end()).size();
    Outcome refused = run("convert crowd.png out.2bp");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, too_many_colours("crowd.png", distinct));
  }
}

TEST_F(WriteTest, LibpngAndZlibAreLoadedOnlyByTheRunsThatNeedThem) {
  if (!can_refuse_calls()) GTEST_SKIP() << "the preloaded library is not at hand";
  put("small.2bp", encode_2bp(patterned(41, 3)));
  put("in.png", input_kind(37, 5, "rgb8.png").bytes);
  // Past 8 MiB of rows a PNG is streamed through zlib.
  put("large.2bp", encode_2bp(patterned(4099, 8200)));
  fs::path log = directory_.string() + ".refused";
  // A 2bp made into a PNG or a BMP maps neither library, not even as a
  // library the command is linked to.
  for (const char* output : {"small.png", "small.bmp"}) {
    SCOPED_TRACE(output);
    Outcome made = run(std::string("convert --force small.2bp ") + output, refusing("libpng,libz", log));
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(slurp(log), "");
    Outcome mapped = run(std::string("convert --force small.2bp ") + output, "LD_DEBUG=files");
    EXPECT_EQ(mapped.status, 0) << mapped.err;
    EXPECT_EQ(mapped.err.find("libpng"), std::string::npos) << mapped.err;
    EXPECT_EQ(mapped.err.find("libz."), std::string::npos) << mapped.err;
  }
  // Without them, what needs them fails in the file's own line, and leaves
  // no output.
  struct Case {
    const char* arguments;
    const char* refused;
    const char* line;
  };
  const Case kCases[] = {
      {"convert in.png out.2bp", "libpng", "ce2bp: in.png: reading a PNG needs libpng16.so.16 (Debian's libpng16-16): "},
      {"convert large.2bp large.png", "libz",
       "ce2bp: large.png: a PNG of this size is written through libz.so.1 (Debian's zlib1g): "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arguments);
    Outcome refused = run(c.arguments, refusing(c.refused, log));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.rfind(c.line, 0), 0u) << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    // Asked for, and nothing else (each ask is noted: a failed one is
    // tried again).
    std::string noted = slurp(log), line = std::string(c.refused) + "\n";
    EXPECT_FALSE(noted.empty());
    for (size_t at = 0; at < noted.size(); at += line.size()) EXPECT_EQ(noted.substr(at, line.size()), line) << noted;
    EXPECT_EQ(files(), (std::vector<std::string>{"in.png", "large.2bp", "small.2bp", "small.bmp", "small.png"}));
    fs::remove(log);
  }
  // A mapping that failed once, for a moment, is tried again: it fails no
  // file of the batch. And at the lowest limit on open files that converts
  // them without a library to map, they still convert: the mapping takes
  // its descriptor before the job holds its own.
  for (const char* arguments : {"convert -j 1 -o again in.png large.2bp small.2bp --to 2bp",
                                "convert -j 1 -o again large.2bp small.2bp --to png"}) {
    SCOPED_TRACE(arguments);
    Outcome again = run(arguments, refusing("dlopenonce", log));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(slurp(log), "dlopenonce\n");
    fs::remove(log);
    fs::remove_all(at("again"));
  }
  if (!limits_apply_) return;
  for (const char* arguments : {"convert in.png lowest.2bp", "convert large.2bp lowest.png"}) {
    SCOPED_TRACE(arguments);
    Outcome lowest = run(arguments, "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; prlimit --nofile=5");
    EXPECT_EQ(lowest.status, 0) << lowest.err;
  }
}

TEST_F(WriteTest, TooManyColoursAreRefusedWithWhatToDo) {
  // Five colours, thousands, and more than tens of thousands: each counted
  // exactly, however the count is kept.
  for (uint32_t side : {3u, 80u, 256u}) {
    SCOPED_TRACE(side);
    InputCase gradient = gradient_png(side, side == 3 ? 2 : side);
    put("gradient.png", gradient.bytes);
    std::set<uint32_t> distinct;
    for (const Colour& c : gradient.shown.colours) distinct.insert(c.red << 16 | c.green << 8 | c.blue);
    Outcome refused = run("convert gradient.png out.2bp");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, too_many_colours("gradient.png", distinct.size()));
    EXPECT_EQ(files(), std::vector<std::string>{"gradient.png"});
  }
  InputCase gradient = gradient_png(200, 30);
  put("gradient.png", gradient.bytes);
  // An indexed file says how many of its entries' colours are in use.
  std::vector<std::vector<uint8_t>> rows(4);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 40; ++x) rows[y].push_back(static_cast<uint8_t>((x + y) % 6));
  }
  // Entries 4 and 5 repeat entry 0's colour: three colours in six entries,
  // and six entries of six colours once they differ.
  std::vector<Colour> repeating = {{1, 2, 3}, {9, 9, 9}, {200, 0, 0}, {0, 0, 200}, {1, 2, 3}, {1, 2, 3}};
  put("repeats.png", png_bytes(40, 4, 8, 3, false, rows, repeating, {}, 0, 0));
  std::vector<Colour> six = {{1, 2, 3}, {9, 9, 9}, {200, 0, 0}, {0, 0, 200}, {7, 7, 7}, {8, 8, 8}};
  put("six.png", png_bytes(40, 4, 8, 3, false, rows, six, {}, 0, 0));
  Outcome repeats = run("convert repeats.png repeats.2bp");
  EXPECT_EQ(repeats.status, 0) << repeats.err;
  ReadTwoBit read = read_2bp(get("repeats.2bp"));
  EXPECT_EQ(read.palette, (std::array<Colour, 4>{Colour{1, 2, 3}, Colour{9, 9, 9}, Colour{200, 0, 0}, Colour{0, 0, 200}}));
  Outcome too_many = run("convert six.png six.2bp");
  EXPECT_EQ(too_many.status, 1);
  EXPECT_NE(too_many.err.find("six.png: has 6 colours; a 2bp holds 4"), std::string::npos) << too_many.err;
  // Six entries of five colours: the count is of colours, not entries.
  std::vector<Colour> five = {{1, 2, 3}, {9, 9, 9}, {200, 0, 0}, {0, 0, 200}, {7, 7, 7}, {9, 9, 9}};
  put("five.png", png_bytes(40, 4, 8, 3, false, rows, five, {}, 0, 0));
  Outcome five_colours = run("convert five.png five.2bp");
  EXPECT_EQ(five_colours.status, 1);
  EXPECT_NE(five_colours.err.find("five.png: has 5 colours; a 2bp holds 4"), std::string::npos) << five_colours.err;
  // gray, and gray with the error spread, take any picture.
  EXPECT_EQ(run("convert --palette gray gradient.png near.2bp").status, 0);
  EXPECT_EQ(run("convert --palette gray --dither gradient.png dithered.2bp").status, 0);
  EXPECT_NE(get("near.2bp"), get("dithered.2bp"));
}

TEST_F(WriteTest, DitheringSpreadsTheErrorTheSameWayInEveryBuild) {
  // A flat grey between two of CE's: the nearest is one grey throughout,
  // the dithered mix averages out to the grey itself.
  std::vector<std::vector<uint8_t>> rows(64, std::vector<uint8_t>(64 * 3, 0x60));
  put("flat.png", png_bytes(64, 64, 8, 2, false, rows, {}, {}, 0, 0));
  ASSERT_EQ(run("convert --palette gray flat.png near.2bp").status, 0);
  Outcome dithered = run("convert --palette gray --dither flat.png dithered.2bp");
  ASSERT_EQ(dithered.status, 0) << dithered.err;
  ReadTwoBit near = read_2bp(get("near.2bp"));
  ReadTwoBit spread = read_2bp(get("dithered.2bp"));
  EXPECT_EQ(std::count(near.indexes.begin(), near.indexes.end(), 1), 64 * 64) << "#606060 is nearest #808080";
  double sum = 0;
  for (uint8_t index : spread.indexes) sum += kCeGreys[index].red;
  EXPECT_NEAR(sum / spread.indexes.size(), 0x60, 1.0);
  // The same bytes from the other build, where there is one to run.
  const char* native = std::getenv("CE2BP_CLI_NATIVE");
  InputCase gradient = gradient_png(123, 45);
  put("gradient.png", gradient.bytes);
  ASSERT_EQ(run("convert --palette gray --dither gradient.png here.2bp").status, 0);
  EXPECT_TRUE(get("here.2bp") == expected_2bp(123, 45, kCeGreys, dithered_indexes(gradient.shown, kCeGreys),
                                               gradient.shown.x_pixels_per_metre, gradient.shown.y_pixels_per_metre))
      << "not Floyd-Steinberg as the manual gives it";
  if (native == nullptr) return;
  ASSERT_EQ(run_native("convert --palette gray --dither gradient.png native.2bp").status, 0);
  ASSERT_EQ(run_native("convert --palette gray --dither flat.png native-flat.2bp").status, 0);
  EXPECT_EQ(get("here.2bp"), get("native.2bp"));
  EXPECT_EQ(get("dithered.2bp"), get("native-flat.2bp"));
}

TEST_F(WriteTest, DamagedFilesGiveTheSameBytesInBothBuilds) {
  const char* native = std::getenv("CE2BP_CLI_NATIVE");
  if (native == nullptr) GTEST_SKIP() << "there is no other build to compare with";
  std::vector<InputCase> kinds = input_kinds(37, 5);
  std::vector<uint8_t> png = kinds[0].bytes;  // pal1.png: IHDR, PLTE, IDAT, IEND
  ASSERT_EQ(kinds[0].name, "pal1.png");
  // pHYs whose CRC does not match, after IHDR: libpng and the command's
  // own reading of pHYs on Windows must agree on it.
  std::vector<uint8_t> phys = {0, 0, 0, 9, 'p', 'H', 'Y', 's', 0, 0, 0x0D, 0x17, 0, 0, 0x10, 0x30, 1, 1, 2, 3, 4};
  std::vector<uint8_t> damaged_phys = png;
  damaged_phys.insert(damaged_phys.begin() + 33, phys.begin(), phys.end());
  std::vector<uint8_t> damaged_palette = png;
  damaged_palette[33 + 8 + 6 + 1] ^= 0x40;  // a byte of PLTE's CRC
  std::vector<uint8_t> trailing = png;
  trailing.insert(trailing.end(), 100, 'x');
  put("phys.png", damaged_phys);
  put("palette.png", damaged_palette);
  put("trailing.png", trailing);
  ASSERT_EQ(run("convert -o here phys.png palette.png trailing.png").status, 0);
  ASSERT_EQ(run_native("convert -o native phys.png palette.png trailing.png").status, 0);
  for (const char* name : {"phys.2bp", "palette.2bp", "trailing.2bp"}) {
    EXPECT_EQ(get(std::string("here/") + name), get(std::string("native/") + name)) << name;
  }
  EXPECT_EQ(read_2bp(get("here/phys.2bp")).x_pixels_per_metre, 3351u);
}

TEST_F(WriteTest, TransparencyCompositesOverTheBackground) {
  std::vector<std::vector<uint8_t>> rows = {{255, 0, 0, 0, 255, 0, 0, 128, 255, 0, 0, 255, 5, 5, 5, 26}};
  put("alpha.png", png_bytes(4, 1, 8, 6, false, rows, {}, {}, 0, 0));
  ASSERT_EQ(run("convert alpha.png white.2bp").status, 0);
  ASSERT_EQ(run("convert --background '#000000' alpha.png black.2bp").status, 0);
  ReadTwoBit white = read_2bp(get("white.2bp"));
  ReadTwoBit black = read_2bp(get("black.2bp"));
  // Rounded to the nearest: 5 at alpha 26 is (5 * 26 + 255 * 229 + 127) / 255
  // = 230 over white and (5 * 26 + 127) / 255 = 1 over black.
  std::vector<Colour> on_white, on_black;
  for (uint8_t index : white.indexes) on_white.push_back(white.palette[index]);
  for (uint8_t index : black.indexes) on_black.push_back(black.palette[index]);
  EXPECT_EQ(on_white, (std::vector<Colour>{{255, 255, 255}, {255, 127, 127}, {255, 0, 0}, {230, 230, 230}}));
  EXPECT_EQ(on_black, (std::vector<Colour>{{0, 0, 0}, {128, 0, 0}, {255, 0, 0}, {1, 1, 1}}));
}

TEST_F(WriteTest, TiesGoAsTheRulesSay) {
  // Two colours of one luma (299 R + 587 G + 114 B = 70650) are ordered by
  // their RGB value; a pixel halfway between two given colours takes the
  // first.
  std::vector<std::vector<uint8_t>> rows = {{100, 50, 100, 40, 86, 72, 0x80, 0x80, 0x80}};
  put("ties.png", png_bytes(3, 1, 8, 2, false, rows, {}, {}, 0, 0));
  ASSERT_EQ(run("convert ties.png auto.2bp").status, 0);
  ReadTwoBit automatic = read_2bp(get("auto.2bp"));
  EXPECT_EQ(automatic.palette, (std::array<Colour, 4>{Colour{40, 86, 72}, Colour{100, 50, 100},
                                                       Colour{0x80, 0x80, 0x80}, Colour{0, 0, 0}}));
  ASSERT_EQ(run("convert --palette '#000000,#80808a,#808076,#ffffff' ties.png given.2bp").status, 0);
  EXPECT_EQ(read_2bp(get("given.2bp")).indexes[2], 1);
}

TEST_F(WriteTest, AnyReadable2bpComesBackThroughAPngWithItsPixels) {
  // Shapes around the stride roundings, top-down rows, gaps before the
  // pixels, spare bits and padding that are not 0, odd header fields.
  struct Shape {
    int32_t width, height;
    uint32_t off_bits;
  };
  const Shape shapes[] = {{1, 1, 70}, {5, -3, 80}, {17, 2, 96}, {33, 4, 70}, {240, 3, 74}};
  fs::create_directories(at("in"));
  for (const Shape& shape : shapes) {
    TestPicture picture = patterned(shape.width, shape.height);
    picture.off_bits = shape.off_bits;
    picture.spare_pixel = 3;
    put("in/p" + std::to_string(shape.width) + ".2bp", encode_2bp(picture));
  }
  put("in/sample.2bp", read_file(std::string(CE2BP_SOURCE_DIR) + "/samples/ce-sample.2bp"));
  ASSERT_EQ(run("convert --to png -o png in/*.2bp").status, 0);
  Outcome again = run("convert -o again png/*.png");
  ASSERT_EQ(again.status, 0) << again.err;
  for (const std::string& name : files("in")) {
    SCOPED_TRACE(name);
    ReadTwoBit original = read_2bp(get("in/" + name));
    ReadTwoBit back = read_2bp(get("again/" + name));
    EXPECT_EQ(back.indexes, original.indexes);
    EXPECT_EQ(back.palette, original.palette);
    EXPECT_EQ(back.x_pixels_per_metre, original.x_pixels_per_metre);
    std::vector<uint8_t> canonical = expected_2bp(original.width, original.height, original.palette,
                                                  original.indexes, original.x_pixels_per_metre,
                                                  original.y_pixels_per_metre);
    EXPECT_EQ(get("again/" + name), canonical) << "not in the form ce2bp writes";
    Outcome info = run("info --json again/" + name + " in/" + name);
    // What ce2bp wrote is canonical; what the test wrote, with its spare
    // pixels set, is not.
    size_t written = info.out.find("\"canonical\": true,");
    EXPECT_NE(written, std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"canonical\": false,", written), std::string::npos) << info.out;
  }
  // What ce2bp wrote, with a byte more at its end, is not.
  std::vector<uint8_t> longer = get("again/sample.2bp");
  longer.push_back(0);
  put("longer.2bp", longer);
  Outcome longer_info = run("info --json longer.2bp");
  EXPECT_NE(longer_info.out.find("\"canonical\": false,"), std::string::npos) << longer_info.out;
}

TEST_F(WriteTest, CanonicalMeansTheFileComesBackTheSameThroughAPng) {
  // 9 pixels a row: 18 bits in 3 bytes, 6 of them spare, and a byte of
  // padding; 3 rows of 4 bytes from byte 70.
  put("a.png", input_kinds(9, 3)[0].bytes);
  ASSERT_EQ(run("convert a.png clean.2bp").status, 0);
  const std::vector<uint8_t> clean = get("clean.2bp");
  struct Case {
    const char* name;
    size_t at;
    uint8_t bits;  // set there; none for the file as ce2bp wrote it
  };
  const Case cases[] = {{"clean.2bp", 0, 0}, {"spare.2bp", 70 + 4 + 2, 0x01}, {"padding.2bp", 70 + 8 + 3, 0x80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = clean;
    bytes[c.at] |= c.bits;
    put(c.name, bytes);
    bool canonical = c.bits == 0;
    std::string said = std::string("\"canonical\": ") + (canonical ? "true" : "false") + ",";
    EXPECT_NE(run(std::string("info --json ") + c.name).out.find(said), std::string::npos);
    EXPECT_NE(run("info --json - <" + std::string(c.name)).out.find(said), std::string::npos) << "from a pipe";
    ASSERT_EQ(run(std::string("convert --to png ") + c.name + " through.png").status, 0);
    ASSERT_EQ(run("convert through.png back.2bp").status, 0);
    EXPECT_EQ(get("back.2bp") == bytes, canonical);
    fs::remove(at("through.png"));
    fs::remove(at("back.2bp"));
  }
}

// The Imaging Component has size limits of its own, below PNG's: a valid
// picture past them is its refusal, in those words, never a damaged file.
TEST_F(WriteTest, AValidWidePngIsConvertedOrRefusedInTrueWords) {
  struct Shape {
    uint32_t width, height;
  };
  for (Shape shape : {Shape{1000001, 1}, Shape{1, 1000001}}) {
    SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height));
    // 1-bit indexes, black and white pixels by turns along the strip.
    std::vector<std::vector<uint8_t>> rows(shape.height, std::vector<uint8_t>((shape.width + 7) / 8));
    std::vector<uint8_t> indexes;
    for (uint32_t y = 0; y < shape.height; ++y) {
      for (uint32_t x = 0; x < shape.width; ++x) {
        uint8_t index = (x + y) % 2;
        rows[y][x / 8] |= static_cast<uint8_t>(index << (7 - x % 8));
        indexes.push_back(index);
      }
    }
    put("strip.png", png_bytes(shape.width, shape.height, 1, 3, false, rows, {{0, 0, 0}, {255, 255, 255}}, {}, 0, 0));
    Outcome result = run("convert strip.png strip.2bp");
    if (windows_ && result.status != 0) {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err.rfind("ce2bp: strip.png: cannot read the PNG: the Windows Imaging Component cannot ", 0),
                0u) << result.err;
      EXPECT_EQ(result.err.find("damaged"), std::string::npos) << result.err;
    } else {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_TRUE(get("strip.2bp") == expected_2bp(shape.width, shape.height, {Colour{0, 0, 0}, Colour{255, 255, 255}},
                                                   indexes, 0, 0));
    }
    fs::remove(at("strip.2bp"));
  }
}

TEST_F(WriteTest, HostileInputsGetOneLineAndLeaveNothing) {
  auto kind = [](const std::string& name) { return input_kind(37, 5, name).bytes; };
  std::vector<uint8_t> png = kind("rgb8.png");
  std::vector<uint8_t> bmp = kind("bmp24.bmp");
  std::vector<uint8_t> bmp8 = kind("bmp8.bmp");
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string line;  // what stderr must hold
  };
  std::vector<Case> cases;
  auto with = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    put_u32(bytes, at, value);
    return bytes;
  };
  auto store_be32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  };
  // A field of IHDR changed, its CRC made to match again.
  auto be32 = [&](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    store_be32(bytes, at, value);
    store_be32(bytes, 29, static_cast<uint32_t>(crc32(0, bytes.data() + 12, 17)));
    return bytes;
  };
  cases.push_back({"cut-in-idat.png", std::vector<uint8_t>(png.begin(), png.begin() + 70), "cannot read the PNG"});
  cases.push_back({"signature-only.png", std::vector<uint8_t>(png.begin(), png.begin() + 8), "cannot read the PNG"});

  // (libpng and the size rule refuse it in words of their own.)
  cases.push_back({"zero-width.png", be32(png, 16, 0), ""});
  // Larger than the plug-in's rule: a row of 4-bit pixels past 2 GiB. The
  // rows never come, so nothing of that size may be allocated first.
  std::vector<uint8_t> huge_png = be32(be32(png, 16, 0x7FFFFFFF), 20, 0x7FFFFFFF);
  cases.push_back({"huge.png", huge_png, "cannot be a 2bp: the plug-in refuses 2147483647 x 2147483647 (too large"});
  // Within the rule but far beyond the rows the file holds.
  cases.push_back({"tall.png", be32(be32(png, 16, 60000), 20, 30000), "claims 60000 x 30000 pixels, more than its"});
  // Deflate could hold these rows, but the file ends before them.
  cases.push_back({"cut-long.png", be32(be32(png, 16, 100), 20, 50), "cannot read the PNG"});
  cases.push_back({"cut-rows.bmp", std::vector<uint8_t>(bmp.begin(), bmp.end() - 1), "file ends before its pixel rows"});
  cases.push_back({"cut-header.bmp", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 30), "file ends inside its headers"});
  cases.push_back({"huge.bmp", with(with(bmp, 18, 0x7FFFFFFF), 22, 0x7FFFFFFF), "file ends before its pixel rows"});
  cases.push_back({"negative-width.bmp", with(bmp, 18, 0xFFFFFFF0), "the width is not positive"});
  cases.push_back({"offset-past-end.bmp", with(bmp, 10, 0xFFFFFFF0), "file ends before its pixel rows"});
  cases.push_back({"lying-colours.bmp", with(bmp8, 46, 1000), "claims 1000 colours for 8-bit pixels"});
  cases.push_back({"lying-colours-1bit.bmp", with(kind("bmp1.bmp"), 46, 3), "claims 3 colours for 1-bit pixels"});
  cases.push_back({"info-size-huge.bmp", with(bmp8, 14, 0xFFFFFFF0), "has an info header of 4294967280 bytes"});
  cases.push_back({"info-size-52.bmp", with(bmp8, 14, 52), "has an info header of 52 bytes"});
  cases.push_back({"rle.bmp", with(bmp8, 30, 1), "is RLE-compressed"});
  cases.push_back({"bits-7.bmp", [&] { std::vector<uint8_t> b = bmp; put_u16(b, 28, 7); return b; }(), "bits a pixel"});
  // 64-bit BMPs exist: the form is one ce2bp does not read, not no BMP.
  cases.push_back({"bits-64.bmp", [&] { std::vector<uint8_t> b = bmp; put_u16(b, 28, 64); return b; }(),
                   "has 64 bits a pixel, a form ce2bp does not read (it reads 1, 4, 8, 16, 24 and 32)"});
  cases.push_back({"odd-masks.bmp", [&] {
                     std::vector<uint8_t> b = kind("bmp16-565.bmp");
                     put_u32(b, 54, 0x7E00);
                     return b;
                   }(), "colour masks"});
  cases.push_back({"index-past-table.bmp", [&] {
                     std::vector<uint8_t> b = bmp8;
                     b[pixels_at(b)] = 200;
                     return b;
                   }(), "a pixel uses colour 200 of a colour table of 3"});
  cases.push_back({"index-at-table-size.bmp", [&] {
                     std::vector<uint8_t> b = bmp8;
                     b[pixels_at(b)] = 3;
                     return b;
                   }(), "a pixel uses colour 3 of a colour table of 3"});
  cases.push_back({"empty.png", {}, "not a 2bp, PNG or BMP picture"});
  cases.push_back({"text.bmp", {'h', 'e', 'l', 'l', 'o'}, "not a 2bp, PNG or BMP picture"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.name, c.bytes);
    Outcome result = run("convert --to 2bp " + c.name + " out.2bp", limits_apply_ ? "ulimit -v 2000000;" : "");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.err.rfind("ce2bp: " + c.name + ": ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
    EXPECT_EQ(files(), std::vector<std::string>{c.name}) << "something was written";
    fs::remove(at(c.name));
    fs::remove(at("out.2bp"));
  }
  // A CRC that does not match is no reason to refuse what the chunk holds:
  // the Imaging Component reads it, and so both builds do.
  std::vector<uint8_t> bad_crc = png;
  bad_crc[29] ^= 1;
  put("bad-crc.png", bad_crc);
  put("good.png", png);
  EXPECT_EQ(run("convert bad-crc.png bad-crc.2bp").status, 0);
  EXPECT_EQ(run("convert good.png good.2bp").status, 0);
  EXPECT_EQ(get("bad-crc.2bp"), get("good.2bp"));
}

// Standard input is kept only as far as its picture: a PNG to its IEND, a
// BMP to the end of its rows; headers the size rule refuses, and chunks
// that pass what their picture can take, are refused before the disk
// fills. Past 64 blocks of 512 bytes a write fails ("File too large").
TEST_F(WriteTest, APictureOnStandardInputIsKeptOnlyAsFarAsItGoes) {
  put("a.png", input_kinds(37, 5)[0].bytes);
  put("a.bmp", input_kind(37, 5, "bmp24.bmp").bytes);
  ASSERT_EQ(run("convert a.png png.2bp").status, 0);
  ASSERT_EQ(run("convert a.bmp bmp.2bp").status, 0);
  std::vector<uint8_t> huge = get("a.bmp");
  put_u32(huge, 18, 0x7FFFFFFF);
  put_u32(huge, 22, 0x7FFFFFFF);
  put("huge.bmp", huge);
  std::vector<uint8_t> far = get("a.bmp");
  put_u32(far, 10, 0xFFFFFF00);
  put("far.bmp", far);
  const std::string limit = "trap '' XFSZ; ulimit -f 64; ";
  const std::string more = "yes | head -c 50000000; echo $? >writer-status";
  struct Case {
    std::string stream;  // the shell text before `|`
    std::string expected;  // the 2bp it makes, or empty
    std::string refusal;
  };
  const Case cases[] = {
      {"(cat a.png; " + more + ")", "png.2bp", ""},
      {"(cat a.bmp; " + more + ")", "bmp.2bp", ""},
      {"(cat huge.bmp; " + more + ")", "", "cannot be a 2bp: the plug-in refuses 2147483647 x 2147483647"},
      {"(cat far.bmp; " + more + ")", "", "cannot be a 2bp: its rows begin at byte 4294967040, past the 16777216 bytes"},
      // After IHDR, "y\ny\n" reads as a chunk of 2 GB.
      {"(head -c 33 a.png; " + more + ")", "", "before IEND, more than its picture can take"},
      // A refused picture's stream is left unread, endless or not.
      {"(printf BM; yes)", "", "has an info header of 175704697 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    Outcome result = run("convert - out.2bp", limit + c.stream + " |");
    if (c.expected.empty()) {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err.rfind("ce2bp: -: ", 0), 0u) << result.err;
      EXPECT_NE(result.err.find(c.refusal), std::string::npos) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      EXPECT_FALSE(fs::exists(at("out.2bp")));
    } else {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(get("out.2bp"), get(c.expected));
      EXPECT_EQ(slurp(at("writer-status")), "0\n") << "the writer was cut off";
    }
    fs::remove(at("out.2bp"));
    fs::remove(at("writer-status"));
  }
  // The output is in place before the rest is read: this writer goes on
  // only once it sees the output, and a command that read to the end first
  // would wait on it until the timeout.
  Outcome waiting = run("convert - out.2bp",
                        "(cat a.png; until [ -e out.2bp ]; do sleep 0.05; done; echo more) | timeout 60");
  EXPECT_EQ(waiting.status, 0) << waiting.err;
  EXPECT_EQ(waiting.out, "- -> out.2bp\n");
  EXPECT_EQ(get("out.2bp"), get("png.2bp"));
  // Its line is out too before the rest is read: this writer waits for the
  // line in the file that standard output goes to, and notes whether it
  // came before the writer gave up.
  fs::remove(at("out.2bp"));
  Outcome told = run("convert - out.2bp",
                     "(cat a.png; timeout 30 sh -c 'until [ -s line ]; do sleep 0.05; done'; echo $? >saw; echo more) |"
                     " timeout 60",
                     "line");
  EXPECT_EQ(told.status, 0) << told.err;
  EXPECT_EQ(slurp(at("saw")), "0\n") << "the line came only once the stream ended";
  EXPECT_EQ(slurp(at("line")), windows_ ? "- -> out.2bp\r\n" : "- -> out.2bp\n");
  EXPECT_EQ(get("out.2bp"), get("png.2bp"));
}

TEST_F(WriteTest, TheOutputFollowsTheInputAndAWalkTakesPngAndBmp) {
  std::vector<InputCase> kinds = input_kinds(9, 3);
  fs::create_directories(at("card/sub"));
  put("card/a.png", kinds[0].bytes);
  put("card/sub/b.bmp", kinds[kinds.size() - 2].bytes);
  put("card/sub/c.2bp", kinds.back().bytes);
  put("card/notes.txt", {'x'});
  // Named files follow their own kind: a 2bp becomes a BMP, the others 2bp.
  Outcome named = run("convert card/a.png card/sub/b.bmp card/sub/c.2bp -o named");
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(files("named"), (std::vector<std::string>{"a.2bp", "b.2bp", "c.bmp"}));
  // A walk into 2bp takes the PNG and BMP pictures, not the 2bp already there.
  Outcome walked = run("convert -r --to 2bp card -o walked");
  EXPECT_EQ(walked.status, 0) << walked.err;
  EXPECT_NE(walked.out.find("skipped 2 files that are not PNG or BMP pictures, or are 2bp already"), std::string::npos)
      << walked.out;
  EXPECT_EQ(files("walked"), (std::vector<std::string>{"a.2bp", "sub"}));
  EXPECT_EQ(files("walked/sub"), std::vector<std::string>{"b.2bp"});
  // A walk without --to converts the 2bp files, as it always has.
  Outcome plain = run("convert -r card -o plain");
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(files("plain/sub"), std::vector<std::string>{"c.bmp"});
  // A 2bp written again when named, to change its palette.
  Outcome again = run("convert --palette gray card/sub/c.2bp grey.2bp");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(read_2bp(get("grey.2bp")).palette, kCeGreys);
  // Standard input and output give the bytes of the file form.
  Outcome piped = run("convert - - --to 2bp <card/a.png", "", at("piped.2bp").string());
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(get("piped.2bp"), get("named/a.2bp"));
  // A BMP whose rows are padded: 9 pixels of 3 bytes, 27 bytes stored in 28.
  put("padded.bmp", input_kind(9, 3, "bmp24.bmp").bytes);
  ASSERT_EQ(run("convert padded.bmp padded.2bp").status, 0);
  Outcome piped_bmp = run("convert - - --to 2bp <padded.bmp", "", at("piped-bmp.2bp").string());
  EXPECT_EQ(piped_bmp.status, 0) << piped_bmp.err;
  EXPECT_EQ(get("piped-bmp.2bp"), get("padded.2bp"));
  // Never over an existing file without --force.
  Outcome kept = run("convert card/a.png named/b.2bp");
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.err.find("already exists"), std::string::npos) << kept.err;
  EXPECT_EQ(run("convert --force card/a.png named/b.2bp").status, 0);
  EXPECT_EQ(get("named/b.2bp"), get("named/a.2bp"));
  // A PNG into a BMP or PNG is nothing the command does.
  Outcome wrong = run("convert card/a.png wrong.bmp");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("not a 2-bit bitmap"), std::string::npos) << wrong.err;
}

// Four groups of colours, each `spread` either side of its centre on every
// channel, with as many pixels at each offset, so that each group's mean is
// its centre exactly. The centres sit mid-way in steps of 8, the groups
// within them.
const std::array<Colour, 4> kCentres = {Colour{220, 60, 36}, Colour{20, 20, 20}, Colour{228, 228, 212},
                                        Colour{44, 180, 100}};
const std::array<Colour, 4> kGreyCentres = {Colour{148, 148, 148}, Colour{20, 20, 20}, Colour{212, 212, 212},
                                            Colour{84, 84, 84}};

struct GroupedCase {
  std::string name;
  std::vector<uint8_t> bytes;
  Shown shown;
  std::array<Colour, 4> centres;
};

Colour offset(const Colour& c, int red, int green, int blue) {
  return Colour{static_cast<uint8_t>(c.red + red), static_cast<uint8_t>(c.green + green),
                static_cast<uint8_t>(c.blue + blue)};
}

std::vector<GroupedCase> grouped_pictures() {
  std::vector<GroupedCase> cases;
  // RGB: 343 colours a group, each offset of -3..3 on every channel once.
  {
    GroupedCase c{"groups-rgb.png", {}, {}, kCentres};
    c.shown.width = 49;
    c.shown.height = 28;
    std::vector<std::vector<uint8_t>> rows(28);
    for (uint32_t i = 0; i < 49 * 28; ++i) {
      uint32_t k = i / 4;
      Colour colour = offset(kCentres[i % 4], static_cast<int>(k % 7) - 3, static_cast<int>(k / 7 % 7) - 3,
                             static_cast<int>(k / 49) - 3);
      c.shown.colours.push_back(colour);
      rows[i / 49].insert(rows[i / 49].end(), {colour.red, colour.green, colour.blue});
    }
    c.bytes = png_bytes(49, 28, 8, 2, false, rows, {}, {}, 0, 0);
    cases.push_back(c);
  }
  // Indexed: eight entries, each centre -2 and +2, each entry as often.
  // Grey: eight greys likewise, which are counted exactly.
  for (bool grey : {false, true}) {
    const std::array<Colour, 4>& centres = grey ? kGreyCentres : kCentres;
    GroupedCase c{grey ? "groups-grey.png" : "groups-indexed.png", {}, {}, centres};
    c.shown.width = 16;
    c.shown.height = 4;
    std::vector<Colour> entries;
    for (const Colour& centre : centres) {
      entries.push_back(offset(centre, -2, -2, -2));
      entries.push_back(offset(centre, 2, 2, 2));
    }
    std::vector<std::vector<uint8_t>> rows(4);
    for (uint32_t i = 0; i < 64; ++i) {
      c.shown.colours.push_back(entries[i % 8]);
      rows[i / 16].push_back(grey ? entries[i % 8].red : static_cast<uint8_t>(i % 8));
    }
    c.bytes = grey ? png_bytes(16, 4, 8, 0, false, rows, {}, {}, 0, 0) : png_bytes(16, 4, 8, 3, false, rows, entries, {}, 0, 0);
    cases.push_back(c);
  }
  return cases;
}

TEST_F(WriteTest, ChooseFindsTheGroupsOfAPictureAndDithersOverThem) {
  const char* native = std::getenv("CE2BP_CLI_NATIVE");
  for (const GroupedCase& c : grouped_pictures()) {
    SCOPED_TRACE(c.name);
    put(c.name, c.bytes);
    EXPECT_EQ(run("convert " + c.name + " refused.2bp").status, 1) << "auto keeps its refusal";
    std::array<Colour, 4> centres = c.centres;
    std::sort(centres.begin(), centres.end(), darker);
    std::vector<uint8_t> nearest;
    for (const Colour& colour : c.shown.colours) nearest.push_back(nearest_of(centres, colour));
    ASSERT_EQ(run("convert --palette choose " + c.name + " near.2bp").status, 0);
    EXPECT_EQ(get("near.2bp"), expected_2bp(c.shown.width, c.shown.height, centres, nearest, 0, 0));
    Outcome dithered = run("convert --palette choose --dither " + c.name + " dithered.2bp");
    ASSERT_EQ(dithered.status, 0) << dithered.err;
    EXPECT_EQ(get("dithered.2bp"), expected_2bp(c.shown.width, c.shown.height, centres,
                                                dithered_indexes(c.shown, centres), 0, 0))
        << "not spread over the colours chosen";
    // The same bytes from the other build, where there is one to run.
    if (native != nullptr) {
      ASSERT_EQ(run_native("convert --palette choose " + c.name + " native-near.2bp").status, 0);
      ASSERT_EQ(run_native("convert --palette choose --dither " + c.name + " native-dithered.2bp").status, 0);
      EXPECT_EQ(get("near.2bp"), get("native-near.2bp"));
      EXPECT_EQ(get("dithered.2bp"), get("native-dithered.2bp"));
    }
    for (const char* name : {"near.2bp", "dithered.2bp", "native-near.2bp", "native-dithered.2bp"}) fs::remove(at(name));
  }
  // A gradient has no groups to find, but whatever four colours are chosen,
  // in luma order, the pixels take the nearest of them, or their error is
  // spread over them. Likewise seven colours so close that they share fewer
  // than four of the quantiser's cells: four of them are still chosen.
  InputCase close;
  close.name = "close.png";
  close.shown.width = 7;
  close.shown.height = 3;
  std::vector<std::vector<uint8_t>> close_rows(3);
  const Colour kClose[] = {Colour{0, 0, 1}, Colour{1, 0, 0}, Colour{0, 1, 0}, Colour{2, 2, 3},
                           Colour{4, 3, 2}, Colour{7, 7, 7}, Colour{255, 255, 255}};
  for (std::vector<uint8_t>& row : close_rows) {
    for (const Colour& colour : kClose) {
      row.insert(row.end(), {colour.red, colour.green, colour.blue});
      close.shown.colours.push_back(colour);
    }
  }
  close.bytes = png_bytes(7, 3, 8, 2, false, close_rows, {}, {}, 0, 0);
  // Eight greys in one cell, from a grey PNG: counted exactly as well.
  InputCase close_grey;
  close_grey.name = "close-grey.png";
  close_grey.shown.width = 8;
  close_grey.shown.height = 2;
  std::vector<std::vector<uint8_t>> grey_rows(2);
  for (std::vector<uint8_t>& row : grey_rows) {
    for (uint8_t level = 0; level < 8; ++level) {
      row.push_back(level);
      close_grey.shown.colours.push_back(Colour{level, level, level});
    }
  }
  close_grey.bytes = png_bytes(8, 2, 8, 0, false, grey_rows, {}, {}, 0, 0);
  InputCase gradient = gradient_png(64, 16);
  gradient.name = "gradient.png";
  for (const InputCase& c : {gradient, close, close_grey}) {
    SCOPED_TRACE(c.name);
    put(c.name, c.bytes);
    fs::remove(at("near.2bp"));
    fs::remove(at("dithered.2bp"));
    ASSERT_EQ(run("convert --palette choose " + c.name + " near.2bp").status, 0);
    ASSERT_EQ(run("convert --palette choose --dither " + c.name + " dithered.2bp").status, 0);
    std::array<Colour, 4> chosen = read_2bp(get("near.2bp")).palette;
    EXPECT_TRUE(std::is_sorted(chosen.begin(), chosen.end(), darker));
    std::set<uint32_t> distinct;
    for (const Colour& colour : chosen) distinct.insert(0u + (colour.red << 16 | colour.green << 8 | colour.blue));
    EXPECT_EQ(distinct.size(), 4u);
    std::vector<uint8_t> nearest;
    for (const Colour& colour : c.shown.colours) nearest.push_back(nearest_of(chosen, colour));
    EXPECT_EQ(get("near.2bp"), expected_2bp(c.shown.width, c.shown.height, chosen, nearest, 0, 0));
    EXPECT_EQ(get("dithered.2bp"),
              expected_2bp(c.shown.width, c.shown.height, chosen, dithered_indexes(c.shown, chosen), 0, 0));
  }
}

TEST_F(WriteTest, ChooseFindsTheGroupsOfAPictureOfManyThousandColours) {
  // Four groups of 4,096 colours, one after another: more colours than are
  // counted one by one, so the first groups are met one by one and the
  // last ones only as the colours of their areas. Each group still gets an
  // entry inside it, and its pixels that entry.
  const Colour kBases[] = {Colour{16, 16, 16}, Colour{208, 32, 32}, Colour{32, 208, 96}, Colour{208, 208, 208}};
  constexpr uint32_t kSide = 128;
  std::vector<std::vector<uint8_t>> rows(kSide);
  for (uint32_t i = 0; i < kSide * kSide; ++i) {
    uint32_t k = i % 4096;
    Colour colour = offset(kBases[i / 4096], static_cast<int>(k % 16), static_cast<int>(k / 16 % 16),
                           static_cast<int>(k / 256));
    rows[i / kSide].insert(rows[i / kSide].end(), {colour.red, colour.green, colour.blue});
  }
  put("many.png", png_bytes(kSide, kSide, 8, 2, false, rows, {}, {}, 0, 0));
  ASSERT_EQ(run("convert --palette choose many.png near.2bp").status, 0);
  std::array<Colour, 4> chosen = read_2bp(get("near.2bp")).palette;
  auto inside = [](const Colour& colour, const Colour& base) {
    auto within = [](uint8_t value, uint8_t low) { return value >= low && value < low + 16; };
    return within(colour.red, base.red) && within(colour.green, base.green) && within(colour.blue, base.blue);
  };
  uint8_t entry_of_group[4];
  for (int group = 0; group < 4; ++group) {
    SCOPED_TRACE(group);
    auto found = std::find_if(chosen.begin(), chosen.end(), [&](const Colour& c) { return inside(c, kBases[group]); });
    ASSERT_NE(found, chosen.end()) << "no entry for the group";
    entry_of_group[group] = static_cast<uint8_t>(found - chosen.begin());
  }
  std::vector<uint8_t> indexes;
  for (uint32_t i = 0; i < kSide * kSide; ++i) indexes.push_back(entry_of_group[i / 4096]);
  EXPECT_EQ(get("near.2bp"), expected_2bp(kSide, kSide, chosen, indexes, 0, 0));
}

TEST_F(WriteTest, ChooseGivesTheSameBytesInBothBuilds) {
  const char* native = std::getenv("CE2BP_CLI_NATIVE");
  if (native == nullptr) GTEST_SKIP() << "there is no other build to compare with";
  // Thousands of colours, no groups: the cut, k-means and their ties at work.
  put("gradient.png", gradient_png(211, 67).bytes);
  ASSERT_EQ(run("convert -o here --palette choose gradient.png").status, 0);
  ASSERT_EQ(run("convert -o here/d --palette choose --dither gradient.png").status, 0);
  ASSERT_EQ(run_native("convert -o native --palette choose gradient.png").status, 0);
  ASSERT_EQ(run_native("convert -o native/d --palette choose --dither gradient.png").status, 0);
  EXPECT_EQ(get("here/gradient.2bp"), get("native/gradient.2bp"));
  EXPECT_EQ(get("here/d/gradient.2bp"), get("native/d/gradient.2bp"));
}

TEST_F(WriteTest, PaletteFromKeepsAResourcesPaletteAndItsOrder) {
  // A 2bp whose palette is not in luma order, edited as an RGB picture:
  // without --palette-from it comes back reordered, with it byte for byte.
  std::vector<uint8_t> indexes;
  std::vector<std::vector<uint8_t>> rows(5);
  for (uint32_t i = 0; i < 37 * 5; ++i) {
    uint8_t index = static_cast<uint8_t>((i + i / 37) % 4);
    indexes.push_back(index);
    rows[i / 37].insert(rows[i / 37].end(), {kGiven[index].red, kGiven[index].green, kGiven[index].blue});
  }
  put("original.2bp", expected_2bp(37, 5, kGiven, indexes, 0, 0));
  put("edited.png", png_bytes(37, 5, 8, 2, false, rows, {}, {}, 0, 0));
  ASSERT_EQ(run("convert edited.png reordered.2bp").status, 0);
  EXPECT_NE(get("reordered.2bp"), get("original.2bp"));
  Outcome back = run("convert --palette-from original.2bp edited.png back.2bp");
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(get("back.2bp"), get("original.2bp"));

  // Indexed PNG and BMP files of at most four entries give theirs, padded
  // with black; pixels take the nearest of the entries the file has.
  InputCase bmp8 = input_kind(9, 3, "bmp8.bmp");
  InputCase gradient = gradient_png(40, 6);
  put("gradient.png", gradient.bytes);
  struct Source {
    std::string name;
    std::vector<uint8_t> bytes;
    std::vector<Colour> entries;
  };
  const std::vector<Colour> three = {{250, 240, 230}, {30, 20, 10}, {200, 0, 0}};
  std::vector<std::vector<uint8_t>> index_rows = {{0, 1, 2}};
  const Source sources[] = {
      {"palette.2bp", expected_2bp(37, 5, kGiven, indexes, 0, 0), {kGiven.begin(), kGiven.end()}},
      {"three.png", png_bytes(3, 1, 8, 3, false, index_rows, three, {}, 0, 0), three},
      {"bmp8.bmp", bmp8.bytes, bmp8.shown.palette},
  };
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    ASSERT_LE(source.entries.size(), 4u);
    put(source.name, source.bytes);
    std::array<Colour, 4> written = {};
    std::copy(source.entries.begin(), source.entries.end(), written.begin());
    std::vector<uint8_t> expected;
    for (const Colour& colour : gradient.shown.colours) {
      std::array<Colour, 4> candidates = written;
      // Entries past the file's own are never taken: the first entry
      // stands in for them, and the first of equals wins.
      for (size_t i = source.entries.size(); i < 4; ++i) candidates[i] = candidates[0];
      expected.push_back(nearest_of(candidates, colour));
    }
    fs::remove(at("out.2bp"));
    Outcome result = run("convert --palette-from " + source.name + " gradient.png out.2bp");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(get("out.2bp"), expected_2bp(40, 6, written, expected, 0, 0));
  }
  // Dithering spreads over the palette taken.
  ASSERT_EQ(run("convert --palette-from palette.2bp --dither gradient.png dithered.2bp").status, 0);
  EXPECT_EQ(get("dithered.2bp"), expected_2bp(40, 6, kGiven, dithered_indexes(gradient.shown, kGiven), 0, 0));
}

TEST_F(WriteTest, PaletteFromRefusesFilesWithoutAPaletteOfFour) {
  put("a.png", input_kinds(9, 3)[0].bytes);
  put("rgb.png", gradient_png(9, 3).bytes);
  std::vector<Colour> sixteen;
  for (uint8_t i = 0; i < 16; ++i) sixteen.push_back(Colour{i, i, i});
  std::vector<std::vector<uint8_t>> index_rows = {{0, 15}};
  put("sixteen.png", png_bytes(2, 1, 8, 3, false, index_rows, sixteen, {}, 0, 0));
  put("notes.txt", {'h', 'i'});
  struct Case {
    std::string arguments;
    std::string line;
  };
  const Case cases[] = {
      {"--palette-from rgb.png", "ce2bp: --palette-from rgb.png: has no palette"},
      {"--palette-from sixteen.png", "ce2bp: --palette-from sixteen.png: has a palette of 16 colours; a 2bp holds 4"},
      {"--palette-from notes.txt", "ce2bp: --palette-from notes.txt: not a 2bp, PNG or BMP picture"},
      {"--palette-from missing.2bp", "ce2bp: --palette-from missing.2bp: "},
      {"--palette-from - ", "ce2bp: --palette-from -: takes a file, not standard input"},
      {"--palette-from sixteen.png --palette gray", "excludes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Outcome result = run("convert " + c.arguments + " a.png a.2bp", "", "", "</dev/null");
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"a.png", "notes.txt", "rgb.png", "sixteen.png"}));
}

TEST_F(WriteTest, ColoursAreTakenAsPeopleTypeThem) {
  // PowerShell takes an unquoted # for a comment: the digits alone do, and
  // #RGB is the short form; either case.
  put("gradient.png", gradient_png(30, 4).bytes);
  struct Case {
    const char* palette;
    std::array<Colour, 4> colours;
  };
  const Case cases[] = {
      {"000000,808080,C0C0C0,FFFFFF", kCeGreys},
      {"'#000,#888,#CCC,#FFF'", {Colour{0, 0, 0}, Colour{0x88, 0x88, 0x88}, Colour{0xCC, 0xCC, 0xCC}, Colour{255, 255, 255}}},
      {"'ffffff,#102030,E04020,#2c4'", {kGiven[0], kGiven[1], kGiven[2], Colour{0x22, 0xCC, 0x44}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.palette);
    fs::remove(at("out.2bp"));
    Outcome result = run(std::string("convert --palette ") + c.palette + " gradient.png out.2bp");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_2bp(get("out.2bp")).palette, c.colours);
  }
  // The background likewise: every spelling of black is black.
  std::vector<std::vector<uint8_t>> rows = {{255, 0, 0, 0, 255, 0, 0, 128}};
  put("alpha.png", png_bytes(2, 1, 8, 6, false, rows, {}, {}, 0, 0));
  ASSERT_EQ(run("convert --background '#000000' alpha.png long.2bp").status, 0);
  for (const char* black : {"000000", "'#000'", "000"}) {
    SCOPED_TRACE(black);
    fs::remove(at("black.2bp"));
    ASSERT_EQ(run(std::string("convert --background ") + black + " alpha.png black.2bp").status, 0);
    EXPECT_EQ(get("black.2bp"), get("long.2bp"));
  }
}

TEST_F(WriteTest, KeywordsAreCaseFreeAsColoursAre) {
  put("a.png", input_kinds(9, 3)[0].bytes);
  struct Case {
    const char* options;
    const char* same_as;
  };
  const Case cases[] = {
      {"--palette GRAY", "--palette gray"},
      {"--palette Grey --dither", "--palette grey --dither"},
      {"--palette AUTO", "--palette auto"},
      {"--palette '#FFFFFF,#102030,#e04020,#20C040'", "--palette '#ffffff,#102030,#e04020,#20c040'"},
      {"--to 2BP", "--to 2bp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Outcome result = run(std::string("convert ") + c.options + " a.png upper.2bp");
    Outcome lower = run(std::string("convert ") + c.same_as + " a.png lower.2bp");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(lower.status, 0) << lower.err;
    EXPECT_EQ(get("upper.2bp"), get("lower.2bp"));
    fs::remove(at("upper.2bp"));
    fs::remove(at("lower.2bp"));
  }
  ASSERT_EQ(run("convert a.png b.2bp").status, 0);
  EXPECT_EQ(run("convert --to PNG b.2bp c").status, 0);
  EXPECT_EQ(run("convert --to png b.2bp d").status, 0);
  EXPECT_EQ(get("c"), get("d"));
}

}  // namespace
}  // namespace ce2bp::test
