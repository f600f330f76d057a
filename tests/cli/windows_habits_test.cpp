// ce2bp.exe as Windows users meet it: wildcards that cmd.exe leaves to the
// program, names that differ only in case, NUL, and copies of standard
// input that a killed run leaves in %TEMP%.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/cli/cli_fixture.h"

namespace ce2bp::test {
namespace {

namespace fs = std::filesystem;

// Each test lays out input files in the fixture's directory, runs the command through a shell and
// compares its exit status, its messages and the names it leaves on disk. Messages are mostly
// matched whole, so a change of wording or of separator in the command fails here. The tests share
// no files on purpose; the last one also works in a temporary folder named by the environment.
class WindowsHabitsTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // A skip raised in SetUp keeps the test body from running, so the tests below need no check of
    // their own.
    if (!windows_) GTEST_SKIP() << "ce2bp.exe only";
  }
};

TEST_F(WindowsHabitsTest, WildcardsAreExpandedAsWindowsProgramsDo) {
  for (const char* name : {"screen-0001.2bp", "screen-0002.2bp", "other.2bp"}) put(name, encode_2bp(sample_picture()));
  // Quoted, so that the shell hands them over as cmd.exe does.
  Outcome json = run("info --json '*.2bp'");
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"file\": \"screen-0002.2bp\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"file\": \"other.2bp\""), std::string::npos) << json.out;
  // The ? takes exactly one character, so other.2bp stays out of the batch. The pattern without a
  // match costs the run its zero status but does not stop the other pattern's files from being
  // converted.
  Outcome batch = run("convert 'screen-000?.2bp' 'none*.2bp' -o out");
  EXPECT_EQ(batch.status, 1);
  EXPECT_EQ(batch.err, "ce2bp: none*.2bp: no file matches\n");
  EXPECT_EQ(files("out"), (std::vector<std::string>{"screen-0001.bmp", "screen-0002.bmp"}));
}

TEST_F(WindowsHabitsTest, NamesThatDifferOnlyInCaseAreOneOutput) {
  fs::create_directories(at("x"));
  fs::create_directories(at("y"));
  put("x/a.2bp", encode_2bp(sample_picture()));
  put("y/A.2bp", encode_2bp(patterned(8, 2)));
  // Even with four jobs the operand named first must win the name: a.bmp is written, and y/A.2bp
  // is turned down before it can replace it.
  Outcome result = run("convert -j 4 -o out x/a.2bp y/A.2bp");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "ce2bp: y/A.2bp: not converted: out\\A.bmp is the output of x/a.2bp in this run\n");
  EXPECT_EQ(files("out"), std::vector<std::string>{"a.bmp"});
}

TEST_F(WindowsHabitsTest, NamesTheCommandJoinsTakeTheSeparatorTypedOrBackslash) {
  fs::create_directories(at("pics/x"));
  put("pics/screen-0003.2bp", encode_2bp(sample_picture()));
  put("pics/x/a.2bp", encode_2bp(sample_picture()));
  fs::create_directories(at("card/x"));
  put("card/x/1.2bp", encode_2bp(sample_picture()));
  // Wine shows the root of the Unix file system as drive Z:, so the prefix makes an absolute
  // Windows path.
  std::string card = "Z:" + at("card").string(), out = "Z:" + at("out").string();
  std::replace(card.begin(), card.end(), '/', '\\');
  std::replace(out.begin(), out.end(), '/', '\\');
  struct Case {
    std::string operands;
    std::string said;
  };
  // Input and output follow the rule separately. In the third case pics/x already has a slash, so
  // the walked name is joined with one, while out has no separator and gets a backslash.
  const Case cases[] = {
      {"'pics\\screen-0003.2bp' --to png -o out", "pics\\screen-0003.2bp -> out\\screen-0003.png\n"},
      {"pics/screen-0003.2bp --to png -o out/", "pics/screen-0003.2bp -> out/screen-0003.png\n"},
      {"-r pics/x -o out", "pics/x/a.2bp -> out\\a.bmp\n"},
      {"-r pics -o 'out\\'", "pics\\screen-0003.2bp -> out\\screen-0003.bmp\npics\\x\\a.2bp -> out\\x\\a.bmp\n"},
      {"-r '" + card + "' -o '" + out + "'", card + "\\x\\1.2bp -> " + out + "\\x\\1.bmp\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operands);
    // The first two cases write the same file, so without this the second would meet an existing
    // output.
    fs::remove_all(at("out"));
    // One job keeps the lines in a fixed order, which the case with two outputs needs for its
    // exact comparison.
    Outcome result = run("convert -j 1 " + c.operands);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.said);
  }
}

TEST_F(WindowsHabitsTest, AMissingPlugInSaysWhereItWasLookedForAndWhatToDo) {
  put("in.2bp", encode_2bp(sample_picture()));
  Outcome named = run("--plugin missing.spi info in.2bp");
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.err, "ce2bp: cannot load plug-in: there is no missing.spi (put ce2bp.spi beside ce2bp.exe, "
                       "or name it with --plugin PATH)\n");
  // A file that is no DLL: the system's own words, with no insert left
  // unfilled in them ("Bad EXE format for %1").
  Outcome no_dll = run("--plugin in.2bp info in.2bp");
  EXPECT_EQ(no_dll.status, 1);
  EXPECT_NE(no_dll.err.find("ce2bp: cannot load plug-in in.2bp: "), std::string::npos) << no_dll.err;
  EXPECT_EQ(no_dll.err.find('%'), std::string::npos) << no_dll.err;
  // The program alone, as a zip unpacked in part leaves it.
  std::string program = command_.substr(command_.rfind(' ') + 1);
  fs::create_directories(at("bin"));
  fs::copy_file(program, at("bin/ce2bp.exe"));
  // The command is split at its last space, so the program's path must hold none. Without a
  // launcher rfind gives npos, npos + 1 wraps to 0, and the launcher is empty.
  std::string launcher = command_.substr(0, command_.rfind(' ') + 1);
  command_ = launcher + at("bin/ce2bp.exe").string();
  Outcome bare = run("info in.2bp");
  EXPECT_EQ(bare.status, 1);
  // Only the drive and the tail are compared, as the directory between them varies.
  EXPECT_NE(bare.err.find("ce2bp: cannot load plug-in: there is no Z:" ), std::string::npos) << bare.err;
  EXPECT_NE(bare.err.find("\\bin\\ce2bp.spi (put ce2bp.spi beside ce2bp.exe, or name it with --plugin PATH)\n"),
            std::string::npos)
      << bare.err;
}

TEST_F(WindowsHabitsTest, NulIsNotATerminal) {
  put("in.2bp", encode_2bp(sample_picture()));
  // Windows counts NUL as a character device, as it does a console, so a test of the device type
  // alone would take it for a terminal.
  Outcome result = run("convert in.2bp - --to bmp", "", "/dev/null");
  EXPECT_EQ(result.status, 0) << result.err;
}

TEST_F(WindowsHabitsTest, ARunRemovesTheCopiesThatEndedRunsLeft) {
  const char* temporary = std::getenv("CE2BP_CLI_TEMP");
  if (temporary == nullptr) GTEST_SKIP() << "CE2BP_CLI_TEMP names the Windows temporary folder";
  fs::create_directories(temporary);
  // No process has that number while this runs, so its run has ended.
  fs::path stale = fs::path(temporary) / "ce2bp-stdin-99999-12345.2bp";
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // command starts.
  std::ofstream(stale) << "left by a run that was killed";
  put("in.2bp", encode_2bp(sample_picture()));
  Outcome result = run("info - <in.2bp");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(fs::exists(stale));
  // Any file with the prefix fails this, so no other run may be reading standard input with the
  // same folder meanwhile.
  for (const auto& entry : fs::directory_iterator(temporary)) {
    EXPECT_EQ(entry.path().filename().string().rfind("ce2bp-stdin-", 0), std::string::npos)
        << "this run's own copy was left: " << entry.path();
  }
}

}  // namespace
}  // namespace ce2bp::test
