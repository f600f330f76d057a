// info and plugin: what the command reports, in text and JSON, and that a
// report it could not deliver is not a success.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/cli/cli_fixture.h"

namespace ce2bp::test {
namespace {

namespace fs = std::filesystem;

TEST_F(CliTest, InfoReportsSizeRowOrderAndColours) {
  TestPicture picture = sample_picture();
  picture.height = -5;
  std::vector<uint8_t> top = encode_2bp(picture);
  put("top.2bp", top);
  std::vector<uint8_t> eight_bit = encode_2bp(sample_picture());
  put_u16(eight_bit, 28, 8);
  put("eight.bmp", eight_bit);
  put("short.2bp", std::vector<uint8_t>(top.begin(), top.end() - 30));

  Outcome text = run("info top.2bp eight.bmp");
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out,
            "top.2bp: 2-bit bitmap, 37 x 5, top row first, palette #000000 #ff0000 #0000ff #ffffff\n"
            "eight.bmp: not a 2-bit bitmap\n");

  Outcome truncated = run("info short.2bp top.2bp");
  EXPECT_EQ(truncated.status, 1);
  EXPECT_EQ(truncated.err, "ce2bp: short.2bp: file ends before its pixel rows\n");
  EXPECT_EQ(truncated.out,
            "top.2bp: 2-bit bitmap, 37 x 5, top row first, palette #000000 #ff0000 #0000ff #ffffff\n");

  Outcome json = run("info --json top.2bp eight.bmp short.2bp");
  EXPECT_EQ(json.status, 1);
  // What the headers say comes in an object of its own, for a file that
  // cannot be decoded too; width and height at the top mean "decodable,
  // this size".
  const std::string top_headers = "\"headers\": {\"file_size\": " + std::to_string(top.size()) +
                                  ", \"bfOffBits\": 70, \"biWidth\": 37, \"biHeight\": -5, \"biSizeImage\": 4660, "
                                  "\"biXPelsPerMeter\": 2835, \"biYPelsPerMeter\": 2836, \"biClrUsed\": 4, "
                                  "\"biClrImportant\": 3}";
  const std::string short_headers = "\"headers\": {\"file_size\": " + std::to_string(top.size() - 30) +
                                    ", \"bfOffBits\": 70, \"biWidth\": 37, \"biHeight\": -5, \"biSizeImage\": 4660, "
                                    "\"biXPelsPerMeter\": 2835, \"biYPelsPerMeter\": 2836, \"biClrUsed\": 4, "
                                    "\"biClrImportant\": 3}";
  EXPECT_EQ(json.out,
            "[\n"
            "  {\"file\": \"top.2bp\", \"supported\": true, \"width\": 37, \"height\": 5, "
            "\"rows\": \"top-down\", \"palette\": [\"#000000\", \"#ff0000\", \"#0000ff\", \"#ffffff\"], "
            "\"canonical\": false, " +
                top_headers +
                "},\n"
                "  {\"file\": \"eight.bmp\", \"supported\": false},\n"
                "  {\"file\": \"short.2bp\", \"supported\": true, \"error\": \"file ends before its pixel rows\", " +
                short_headers +
                "}\n"
                "]\n");
  EXPECT_EQ(json.err, "ce2bp: short.2bp: file ends before its pixel rows\n");
}

TEST_F(CliTest, VerboseInfoNamesEachFileLeftAloneAndWhy) {
  fs::create_directories(at("card/x"));
  put("card/a.2bp", encode_2bp(sample_picture()));
  put("card/x/notes.txt", {'h', 'i'});
  const std::string a =
      joined("card/a.2bp") + ": 2-bit bitmap, 37 x 5, bottom row first, palette #000000 #ff0000 #0000ff #ffffff\n";
  const std::string skipped = "skipped " + joined("card/x/notes.txt") + ": not a 2-bit bitmap\n";
  struct Case {
    const char* format;
    bool json;
  };
  // With JSON, standard output carries nothing else: the lines go to
  // standard error, said as the command's own.
  for (const Case& c : {Case{"", false}, Case{"--json ", true}, Case{"--jsonl ", true}}) {
    SCOPED_TRACE(c.format);
    Outcome result = run(std::string("info -v -r ") + c.format + "card");
    EXPECT_EQ(result.status, 0) << result.err;
    if (c.json) {
      EXPECT_EQ(result.err, "ce2bp: " + skipped + "ce2bp: skipped 1 file that the plug-in does not read\n");
      EXPECT_EQ(result.out.find("notes.txt"), std::string::npos) << result.out;
    } else {
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.out, a + skipped + "skipped 1 file that the plug-in does not read\n");
    }
  }
  EXPECT_EQ(run("info -r card").out, a + "skipped 1 file that the plug-in does not read\n") << "only -v names them";
}

TEST_F(CliTest, InfoGivesWhatTheHeadersOfACutFileStillHold) {
  std::vector<uint8_t> whole = encode_2bp(sample_picture());
  struct Case {
    size_t length;
    const char* headers;
  };
  const Case cases[] = {
      {30, "{\"file_size\": 30, \"bfOffBits\": 70, \"biWidth\": 37, \"biHeight\": 5}"},
      {46, "{\"file_size\": 46, \"bfOffBits\": 70, \"biWidth\": 37, \"biHeight\": 5, \"biSizeImage\": 4660, "
           "\"biXPelsPerMeter\": 2835, \"biYPelsPerMeter\": 2836}"},
      {53, "{\"file_size\": 53, \"bfOffBits\": 70, \"biWidth\": 37, \"biHeight\": 5, \"biSizeImage\": 4660, "
           "\"biXPelsPerMeter\": 2835, \"biYPelsPerMeter\": 2836, \"biClrUsed\": 4}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    put("cut.2bp", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(c.length)));
    Outcome json = run("info --json cut.2bp");
    EXPECT_EQ(json.status, 1);
    EXPECT_NE(json.out.find(std::string("\"headers\": ") + c.headers + "}"), std::string::npos) << json.out;
  }
}

TEST_F(CliTest, InfoRefusesWhatIsNotARegularFileWithoutWaitingOnIt) {
  fs::create_directory(at("folder.2bp"));
  std::vector<std::string> names = {"folder.2bp"};
  // A FIFO would block an open for reading until a writer came.
  if (!windows_ && mkfifo(at("fifo.2bp").c_str(), 0600) == 0) names.push_back("fifo.2bp");
  for (const std::string& name : names) {
    Outcome result = run("info " + name, "timeout 20");
    EXPECT_EQ(result.status, 1) << name;
    EXPECT_EQ(result.err, "ce2bp: " + name + ": not a regular file\n");
  }
}

TEST_F(CliTest, InfoJsonIsValidUtf8WhateverTheNames) {
  std::vector<uint8_t> picture = encode_2bp(sample_picture());
  // A UTF-8 name comes out unchanged.
  put("caf\xC3\xA9.2bp", picture);
  Outcome utf8 = run("info --json 'caf\xC3\xA9.2bp'");
  EXPECT_EQ(utf8.status, 0) << utf8.err;
  EXPECT_NE(utf8.out.find("{\"file\": \"caf\xC3\xA9.2bp\", \"supported\": true"), std::string::npos)
      << utf8.out;
  if (windows_) return;  // Windows names are UTF-16, which has no stray bytes
  // A Latin-1 name is not UTF-8: its stray byte becomes U+FFFD, and the
  // name's own bytes come beside it.
  put("caf\xE9.2bp", picture);
  Outcome latin1 = run("info --json 'caf\xE9.2bp'");
  EXPECT_EQ(latin1.status, 0) << latin1.err;
  EXPECT_NE(latin1.out.find("{\"file\": \"caf\xEF\xBF\xBD.2bp\", \"file_bytes\": \"636166e92e326270\", "
                            "\"supported\": true"),
            std::string::npos)
      << latin1.out;
}

TEST_F(CliTest, InfoJsonCarriesEveryNameExactly) {
  if (windows_) GTEST_SKIP() << "Windows names hold none of these characters";
  const std::vector<std::string> names = {"q\"uote.2bp", "back\\slash.2bp", "new\nline.2bp", "tab\there.2bp",
                                         "csi\xC2\x9B.2bp"};
  for (const std::string& name : names) put(name, encode_2bp(sample_picture()));
  // Python's own JSON reader parses the array back; the names come out one
  // to a line, with their control characters as Python escapes them.
  put("names.py", {});
  std::ofstream(at("names.py")) << "import json, sys\n"
                                   "for report in json.load(sys.stdin): print(ascii(report['file']))\n";
  Outcome parsed = run("info --json *.2bp | /usr/bin/python3 names.py");
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_EQ(parsed.out,
            "'back\\\\slash.2bp'\n'csi\\x9b.2bp'\n'new\\nline.2bp'\n'q\"uote.2bp'\n'tab\\there.2bp'\n");
  // U+009B is exact in JSON either way; escaped, it cannot start an escape
  // sequence on a terminal that shows the JSON.
  EXPECT_NE(run("info --json csi*.2bp").out.find("csi\\u009b.2bp"), std::string::npos);
}

TEST_F(CliTest, AReportThatCannotBeWrittenIsAFailure) {
  put("in.2bp", encode_2bp(sample_picture()));
  for (const char* arguments : {"info in.2bp", "info --json in.2bp", "plugin"}) {
    Outcome result = run(arguments, "", "/dev/full");
    EXPECT_EQ(result.status, 1) << arguments;
    EXPECT_NE(result.err.find("ce2bp: cannot write standard output"), std::string::npos)
        << arguments << ": " << result.err;
  }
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

}  // namespace
}  // namespace ce2bp::test
