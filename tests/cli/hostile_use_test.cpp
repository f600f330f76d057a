// The command used carelessly or with hostile intent: names that hold
// terminal escapes, standard streams closed or endless, standard input from
// a terminal, and command lines that are wrong in every way a person types
// them wrong.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/cli/cli_fixture.h"
#include "tests/cli/picture_inputs.h"

namespace ce2bp::test {
namespace {

namespace fs = std::filesystem;

TEST_F(CliTest, NamesAreShownVisiblyAndNeverDriveTheTerminal) {
  struct Name {
    const char* file;
    const char* shown;
    bool on_windows;
  };
  const Name names[] = {
      {"x\033]0;PWNED\007y", "x\\033]0;PWNED\\007y", false},  // retitles the window
      {"clear\033[2J", "clear\\033[2J", false},
      {"nl\nfake: ok", "nl\\nfake: ok", false},                // forges a line
      {"tab\tcr\rdel\x7F", "tab\\tcr\\rdel\\177", false},
      {"csi\xC2\x9B" "2J", "csi\\x9b2J", false},                // U+009B, an 8-bit CSI
      {"nel\xC2\x85", "nel\\x85", false},                       // U+0085 ends a line on some terminals
      {"apc\xC2\x9F", "apc\\x9f", false},                       // U+009F, the last C1 control
      {"overlong\xC0\xAF", "overlong\\xc0\\xaf", false},          // '/' in two bytes, which UTF-8 forbids
      {"surrogate\xED\xA0\x80", "surrogate\\xed\\xa0\\x80", false},  // U+D800, no character
      {"latin\xE9", "latin\\xe9", false},                       // not UTF-8
      {"\xC3\x96l \xE2\x82\xAC", "\xC3\x96l \xE2\x82\xAC", true},  // UTF-8 stays as it is
      {"back\\slash", "back\\slash", false},
  };
  std::vector<uint8_t> good = encode_2bp(sample_picture());
  std::vector<uint8_t> broken(good.begin(), good.end() - 30);
  int folder = 0;
  for (const Name& name : names) {
    if (windows_ && !name.on_windows) continue;
    SCOPED_TRACE(name.shown);
    // Each name alone in a folder, reached by a wildcard, since a command
    // line cannot carry every byte.
    std::string in = "n" + std::to_string(folder++);
    fs::create_directories(at(in));
    put(in + "/" + name.file + ".2bp", good);
    std::string shown = in + "/" + name.shown;

    Outcome info = run("info " + in + "/*");
    EXPECT_EQ(info.out, shown + ".2bp: 2-bit bitmap, 37 x 5, bottom row first, palette #000000 #ff0000 #0000ff "
                                "#ffffff\n");
    Outcome convert = run("convert " + in + "/* -o " + in + "-out");
    EXPECT_EQ(convert.status, 0) << convert.err;
    EXPECT_EQ(convert.out, shown + ".2bp -> " + in + joined("-out/") + name.shown + ".bmp\n");
    // The file itself keeps its exact name.
    EXPECT_EQ(files(in + "-out"), std::vector<std::string>{std::string(name.file) + ".bmp"});
    if (!windows_) {
      Outcome shown_picture = run("show " + in + "/*");
      EXPECT_EQ(shown_picture.out.substr(0, shown_picture.out.find('\n')), shown + ".2bp: 37 x 5");
    }
    put(in + "/" + name.file + ".2bp", broken);
    Outcome failure = run("info " + in + "/*");
    EXPECT_EQ(failure.err, "ce2bp: " + shown + ".2bp: file ends before its pixel rows\n");
  }
}

TEST_F(CliTest, AClosedStandardStreamNeverReceivesWhatIsMeantForAnother) {
  // Good pictures and junk: with standard error closed, an output opened
  // as descriptor 2 would take in the junk's error lines.
  std::string operands;
  for (int i = 0; i < 24; ++i) {
    std::string name = "p" + std::to_string(i) + ".2bp";
    if (i % 3 == 2) {
      put(name, {'j', 'u', 'n', 'k', '\n'});
    } else {
      put(name, encode_2bp(patterned(20 + i, 3)));
    }
    operands += " " + name;
  }
  ASSERT_EQ(run("convert -j 1 -o expected" + operands).status, 1);
  Outcome closed = run("convert -j 8 -o out" + operands, "", "", "2>&-");
  EXPECT_EQ(closed.status, 1);
  for (const std::string& name : files("expected")) {
    EXPECT_EQ(get("out/" + name), get("expected/" + name)) << name;
  }
  EXPECT_EQ(files("out"), files("expected"));

  // A report or a picture meant for a closed standard output fails, and a
  // closed standard input is an error, not "not a 2-bit bitmap". (Under
  // Wine the closed descriptor is a handle that fails, with its own words.)
  struct Case {
    const char* arguments;
    const char* redirection;
    const char* error;
  };
  const Case cases[] = {
      {"info p0.2bp", ">&-", "cannot write"},
      {"convert p0.2bp - --to bmp", ">&-", "cannot write"},
      {"info -", "<&-", "ce2bp: -: cannot read standard input: "},
      {"convert - x.bmp", "<&-", "ce2bp: -: cannot read standard input: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Outcome result = run(c.arguments, "", "", c.redirection);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
  }
  EXPECT_FALSE(fs::exists(at("x.bmp")));
}

TEST_F(CliTest, LinesStayWholeWhenOutputAndErrorsShareAFile) {
  // More than a buffer of lines, so that standard output is written out
  // while errors still come.
  std::string operands;
  for (int i = 0; i < 300; ++i) {
    std::string name = "p" + std::to_string(i) + ".2bp";
    if (i % 3 == 0) {
      put(name, {'j', 'u', 'n', 'k'});
    } else {
      put(name, encode_2bp(patterned(9, 3)));
    }
    operands += " " + name;
  }
  run("convert -j 4 -o out" + operands, "", at("log").string(), "2>&1");
  std::istringstream log(slurp(at("log")));
  size_t lines = 0;
  for (std::string line; std::getline(log, line); ++lines) {
    bool whole = line.rfind("ce2bp: p", 0) == 0 ? line.find("not a 2-bit bitmap") != std::string::npos
                                                 : line.find(joined(".2bp -> out/")) != std::string::npos;
    EXPECT_TRUE(whole) << line;
  }
  EXPECT_EQ(lines, 300u);
}

TEST_F(CliTest, StandardInputIsReadOnlyAsFarAsItsPicture) {
  put("in.2bp", encode_2bp(patterned(40, 30)));
  ASSERT_EQ(run("convert in.2bp expected.bmp").status, 0);
  // Past 64 blocks of 512 bytes a write fails: a command that copied all of
  // standard input would fail with "File too large".
  const std::string limit = "trap '' XFSZ; ulimit -f 64; ";
  Outcome endless = run("info -", limit + "yes | head -c 50000000 |");
  EXPECT_EQ(endless.status, 0) << endless.err;
  EXPECT_EQ(endless.out, "-: not a 2-bit bitmap\n");
  Outcome refused = run("convert - junk.bmp", limit + "yes | head -c 50000000 |");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "ce2bp: -: not a 2-bit bitmap\n");
  EXPECT_FALSE(fs::exists(at("junk.bmp")));

  // A picture followed by more than the limit: only the picture is kept,
  // and the rest is read, so that the program writing into the pipe is not
  // cut off (its status would be 141, SIGPIPE's).
  Outcome trailing = run("convert - out.bmp",
                         limit + "(cat in.2bp; head -c 5000000 /dev/zero; echo $? >writer-status) |");
  EXPECT_EQ(trailing.status, 0) << trailing.err;
  EXPECT_EQ(get("out.bmp"), get("expected.bmp"));
  EXPECT_EQ(slurp(at("writer-status")), "0\n");

  // A 2bp whose rows, it says, begin 4 GB on: refused before an endless
  // stream is copied that far.
  std::vector<uint8_t> far = encode_2bp(patterned(1, 1));
  for (int i = 0; i < 4; ++i) far[10 + i] = static_cast<uint8_t>(0xFFFFFF00u >> (8 * i));
  put("far.2bp", far);
  Outcome distant = run("convert - far.bmp", limit + "(cat far.2bp; yes | head -c 50000000) |");
  EXPECT_EQ(distant.status, 1);
  EXPECT_EQ(distant.err.rfind("ce2bp: -: its rows begin at byte 4294967040, past the 16777216 bytes", 0), 0u)
      << distant.err;
  EXPECT_FALSE(fs::exists(at("far.bmp")));

  // info reads only the headers, so it keeps no more of its input: the
  // limit is smaller than the picture.
  put("large.2bp", encode_2bp(patterned(640, 420)));
  Outcome headers = run("info -", limit + "cat large.2bp |");
  EXPECT_EQ(headers.status, 0) << headers.err;
  EXPECT_NE(headers.out.find("-: 2-bit bitmap, 640 x 420"), std::string::npos) << headers.out;

  EXPECT_EQ(run("info - - <in.2bp").status, 2) << "standard input named twice";
  if (windows_) return;  // the pseudo-terminal is native only
  for (const char* arguments : {"info -", "show -", "convert - x.bmp"}) {
    Outcome terminal = run_in_terminal(arguments, 100, "exec timeout --foreground 20");
    EXPECT_EQ(terminal.status, 2) << arguments << ": " << terminal.out;
    EXPECT_NE(terminal.out.find("will not read a picture from a terminal"), std::string::npos) << terminal.out;
  }
}

// Every usage mistake, for every command, and what it says: the status 2
// of a mistake, and nothing written.
TEST_F(CliTest, CommandLineMistakesSayWhatWasWrong) {
  put("in.2bp", encode_2bp(sample_picture()));
  put("a.png", input_kinds(9, 3)[0].bytes);
  fs::create_directory(at("out"));
  struct Case {
    const char* arguments;
    int status;
    const char* said;  // the start of standard error, or of standard output
  };
  std::vector<Case> cases = {
      {"", 2, "ce2bp: no command given"},
      {"frobnicate", 2, "ce2bp: unknown command 'frobnicate' (the commands are"},
      {"convrt a.2bp b.bmp", 2, "ce2bp: unknown command 'convrt': did you mean 'convert'?"},
      {"--bogus", 2, "ce2bp: unknown option '--bogus'"},
      {"info --bogus a.2bp", 2, "ce2bp: unknown option '--bogus' (ce2bp info --help"},
      {"info --bogus", 2, "ce2bp: unknown option '--bogus'"},  // not "FILE is required"
      {"convert -j 0 a.2bp b.bmp", 2, "ce2bp: --jobs"},
      {"convert -r card out.png", 2, "ce2bp: -r needs an output folder"},
      {"help nope", 2, "ce2bp: unknown command 'nope'"},
      {"help convert extra", 2, "ce2bp: help takes one command"},
      {"help", 0, "Inspects 2-bit Windows CE bitmaps"},
      {"help help", 0, "Inspects 2-bit Windows CE bitmaps"},
      {"help convert", 0, "Converts IN to OUT"},
      {"convert --help", 0, "Converts IN to OUT"},
      {"convert only-one.2bp", 2, "ce2bp: convert takes IN OUT"},
      {"convert in.2bp out.gif", 2, "ce2bp: unknown output type \".gif\""},
      {"convert in.2bp out.bmp --to png", 2, "ce2bp: --to png contradicts OUT out.bmp"},
      {"convert in.2bp -o out --to gif", 2, "ce2bp: --to: gif not in"},
      // The options of the writing direction.
      {"convert --palette greys a.png a.2bp", 2, "ce2bp: --palette takes auto, choose, gray or four colours"},
      {"convert --palette '#000000,#ffffff' a.png a.2bp", 2, "ce2bp: --palette takes auto, choose, gray or four colours"},
      {"convert --palette '#000000,#ffffff,#123456,#12345g' a.png a.2bp", 2,
       "ce2bp: --palette takes auto, choose, gray or four colours"},
      {"convert --background white a.png a.2bp", 2, "ce2bp: --background takes a colour"},
      {"convert --background '#00000' a.png a.2bp", 2, "ce2bp: --background takes a colour"},
      {"convert --palette '#000,#888,#ccc,#ggg' a.png a.2bp", 2, "ce2bp: --palette takes auto, choose, gray"},
      {"convert --palette '##000000,#000000,#000000,#000000' a.png a.2bp", 2,
       "ce2bp: --palette takes auto, choose, gray"},
      {"convert --palette 0000,808080,C0C0C0,FFFFFF a.png a.2bp", 2, "ce2bp: --palette takes auto, choose, gray"},
      {"convert --palette '#0000000,808080,C0C0C0,FFFFFF' a.png a.2bp", 2,
       "ce2bp: --palette takes auto, choose, gray"},
      {"convert --palette choose --to png a.png -o out", 2,
       "ce2bp: --palette, --palette-from, --dither and --background are for 2bp outputs"},
      {"convert --palette gray a.png a.bmp", 2, "ce2bp: --palette, --palette-from, --dither and --background are for 2bp outputs"},
      {"convert --dither --palette gray --to png a.png -o out", 2,
       "ce2bp: --palette, --palette-from, --dither and --background are for 2bp outputs"},
      {"convert --dither a.png a.2bp", 2, "ce2bp: --dither needs --palette choose, gray or four colours"},
      {"convert a.png a.gif", 2, "ce2bp: unknown output type \".gif\""},
  };
  if (windows_) {
    // The Windows program takes the plug-in's file first; '/' starts a
    // path there, not an option.
    cases.push_back({"--plugin x.spi frobnicate", 2, "ce2bp: unknown command 'frobnicate'"});
    cases.push_back({"info /json", 1, "ce2bp: /json: cannot open"});
  } else {
    cases.push_back({"--plugin x.spi info a.2bp", 2, "ce2bp: unknown option '--plugin'"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Outcome result = run(c.arguments);
    EXPECT_EQ(result.status, c.status);
    const std::string& said = c.status == 0 ? result.out : result.err;
    EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
    EXPECT_EQ(files(), (std::vector<std::string>{"a.png", "in.2bp", "out"}));
    EXPECT_EQ(files("out"), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace ce2bp::test
