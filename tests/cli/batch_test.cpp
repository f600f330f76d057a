// Pipelines and whole folders: standard input and output in place of files,
// recursive runs that mirror a tree, many jobs at once with the promises of
// one, and a progress line only where a person watches.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "tests/cli/cli_fixture.h"
#include "tests/support/temp_file.h"

namespace ce2bp::test {
namespace {

namespace fs = std::filesystem;

// Every file below `folder`, by path relative to it, with its bytes.
std::map<std::string, std::vector<uint8_t>> tree(const fs::path& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[entry.path().lexically_relative(folder).generic_string()] = read_file(entry.path().string());
    }
  }
  return files;
}

TEST_F(CliTest, StandardInputAndOutputGiveTheBytesOfTheFileForm) {
  put("in.2bp", encode_2bp(sample_picture()));
  for (const char* format : {"bmp", "png"}) {
    SCOPED_TRACE(format);
    std::string file_form = std::string("file.") + format;
    ASSERT_EQ(run("convert --force in.2bp " + file_form).status, 0);
    Outcome to_stdout = run(std::string("convert in.2bp - --to ") + format, "", at("piped").string());
    EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.err, "");
    EXPECT_EQ(get("piped"), get(file_form)) << "standard output carries only the picture";
    Outcome both = run(std::string("convert - - --to ") + format + " <in.2bp", "", at("both").string());
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(get("both"), get(file_form));
  }
  Outcome from_stdin = run("convert - from-stdin.bmp <in.2bp");
  EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
  EXPECT_EQ(get("from-stdin.bmp"), get("file.bmp"));
  Outcome info = run("info - <in.2bp");
  EXPECT_EQ(info.out, "-: 2-bit bitmap, 37 x 5, bottom row first, palette #000000 #ff0000 #0000ff #ffffff\n");
  // The private copy of standard input is gone again.
  EXPECT_EQ(files(), (std::vector<std::string>{"both", "file.bmp", "file.png", "from-stdin.bmp", "in.2bp",
                                               "piped"}));
}

TEST_F(CliTest, StandardOutputNeedsAFormatAndIsNeverATerminal) {
  put("in.2bp", encode_2bp(sample_picture()));
  EXPECT_EQ(run("convert in.2bp -", "", at("piped").string()).status, 2);
  EXPECT_EQ(run("convert - -o out").status, 2);
  if (windows_) return;  // the pseudo-terminal is native only
  Outcome terminal = run_in_terminal("convert in.2bp - --to bmp");
  EXPECT_EQ(terminal.status, 2);
  EXPECT_NE(terminal.out.find("will not write a picture to a terminal"), std::string::npos) << terminal.out;
  EXPECT_EQ(terminal.out.find("BM"), std::string::npos) << "picture bytes reached the terminal";
}

// A card dump: pictures in folders, a text file and a broken picture among them.
void make_card(const fs::path& root) {
  fs::create_directories(root / "Windows" / "Icons");
  fs::create_directories(root / "Empty");
  for (int i = 0; i < 6; ++i) {
    TestPicture picture = patterned(5 + 3 * i, 2 + i);
    std::vector<uint8_t> bytes = encode_2bp(picture);
    std::string folder = i % 2 ? "Windows/Icons/" : "";
    std::ofstream(root / (folder + "pic" + std::to_string(i) + ".2bp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::ofstream(root / "Windows" / "readme.txt") << "not a picture\n";
  std::vector<uint8_t> broken = encode_2bp(patterned(40, 10));
  broken.resize(broken.size() - 50);
  std::ofstream(root / "Windows" / "broken.2bp", std::ios::binary)
      .write(reinterpret_cast<const char*>(broken.data()), static_cast<std::streamsize>(broken.size()));
}

TEST_F(CliTest, ARecursiveRunMirrorsTheTree) {
  make_card(at("card"));
  // The output folder is made, parents and all.
  Outcome result = run("convert -r card -o out/png --to png");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "ce2bp: card/Windows/broken.2bp: file ends before its pixel rows\n");
  EXPECT_NE(result.out.find("skipped 1 file that the plug-in does not read\n"), std::string::npos) << result.out;
  std::vector<std::string> written;
  for (const auto& [name, bytes] : tree(at("out/png"))) written.push_back(name);
  EXPECT_EQ(written, (std::vector<std::string>{"Windows/Icons/pic1.png", "Windows/Icons/pic3.png",
                                               "Windows/Icons/pic5.png", "pic0.png", "pic2.png",
                                               "pic4.png"}));
}

TEST_F(CliTest, ManyJobsKeepEveryPromiseOfOne) {
  make_card(at("card"));
  ASSERT_EQ(run("convert -r -j 1 card -o one").status, 1);
  Outcome parallel = run("convert -r -j 4 card -o four");
  EXPECT_EQ(parallel.status, 1);
  EXPECT_EQ(std::count(parallel.err.begin(), parallel.err.end(), '\n'), 1) << parallel.err;
  EXPECT_EQ(tree(at("one")), tree(at("four")));
  // An existing output stays as it was without --force.
  put("four/pic2.bmp", {'o', 'l', 'd'});
  Outcome again = run("convert -r -j 4 card -o four");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("four/pic2.bmp: already exists"), std::string::npos) << again.err;
  EXPECT_EQ(get("four/pic2.bmp"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  std::map<std::string, std::vector<uint8_t>> kept = tree(at("four"));
  EXPECT_EQ(kept.size(), 6u) << "no temporary file was left";
}

TEST_F(CliTest, AProgressLineOnlyWhereAPersonWatches) {
  if (windows_) GTEST_SKIP() << "the pseudo-terminal is native only";
  for (int i = 0; i < 12; ++i) put("p" + std::to_string(i) + ".2bp", encode_2bp(patterned(64, 64)));
  std::string arguments = "convert -j 2 -o out";
  for (int i = 0; i < 12; ++i) arguments += " p" + std::to_string(i) + ".2bp";
  Outcome piped = run(arguments);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "") << "no progress line on a pipe";
  Outcome watched = run_in_terminal(arguments + " --force");
  EXPECT_EQ(watched.status, 0) << watched.out;
  EXPECT_NE(watched.out.find("12/12 files: 12 converted, 0 failed"), std::string::npos) << watched.out;
  // Redrawn in place and cleared at the end.
  EXPECT_NE(watched.out.find("\r"), std::string::npos);
  EXPECT_NE(watched.out.rfind("\r\033[K"), std::string::npos);
  EXPECT_EQ(watched.out.find("files/s", watched.out.rfind("\r\033[K")), std::string::npos)
      << "the progress line was left on the screen";
}

}  // namespace
}  // namespace ce2bp::test
