// The command's conventions, as users of cp, zstd and ImageMagick expect
// them: where outputs go and what they are called, batches that run again,
// quiet and verbose runs, pictures dropped on ce2bp.exe, and info for
// people who catalogue card dumps.
#include <algorithm>
#include <chrono>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/cli/cli_fixture.h"

namespace ce2bp::test {
namespace {

namespace fs = std::filesystem;

const std::vector<uint8_t> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool starts_with(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& start) {
  return bytes.size() >= start.size() && std::equal(start.begin(), start.end(), bytes.begin());
}

TEST_F(CliTest, OutputsAreNamedAsUsersOfOtherToolsExpect) {
  put("in.2bp", encode_2bp(sample_picture()));
  put("in2.2bp", encode_2bp(patterned(8, 3)));
  struct Case {
    const char* arguments;
    int status;
    const char* said;                  // in standard error
    std::vector<std::string> written;  // new files and folders, sorted
  };
  std::vector<Case> cases = {
      {"convert in.2bp -o trap.png", 2, "-o trap.png names a picture, not a folder: the output file is given as OUT", {}},
      {"convert --to png in.2bp -o -", 2, "-o - names no folder", {}},
      {"convert in.2bp folder", 0, "", {"folder/in.bmp"}},
      {"convert in.2bp in2.2bp folder --to png", 0, "", {"folder/in.png", "folder/in2.png"}},
      {"convert in.2bp in2.2bp nowhere", 2, "nowhere is none: name one with -o DIR or as the last operand", {}},
      {"convert in.2bp plain", 2, "OUT plain has no picture extension: add --to bmp, --to png or --to 2bp", {}},
      // The dot is the folder's, not the name's.
      {"convert in.2bp out.d/pic", 2, "OUT out.d/pic has no picture extension", {}},
      {"convert --to png in.2bp plain", 0, "", {"plain"}},
      {"convert --to png in.2bp in2.2bp", 2, "contradicts OUT in2.2bp, a picture itself: several inputs are converted with -o DIR", {}},
      {"convert --to png in.2bp x.bmp", 2, "--to png contradicts OUT x.bmp\n", {}},
      {"convert in.2bp ''", 2, "OUT is empty", {}},
      {"convert in.2bp nowhere/", 2, "OUT nowhere/ names a folder, and there is none", {}},
  };
  // Windows drops a name's trailing dots and spaces.
  if (windows_) cases.push_back({"convert in.2bp -o trap.png.", 2, "names a picture, not a folder", {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    fs::remove_all(at("folder"));
    fs::create_directory(at("folder"));
    fs::remove(at("plain"));
    Outcome result = run(c.arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    std::vector<std::string> written;
    for (const std::string& name : files()) {
      if (name == "in.2bp" || name == "in2.2bp") continue;
      if (name == "folder") {
        for (const std::string& inside : files("folder")) written.push_back("folder/" + inside);
      } else {
        written.push_back(name);
      }
    }
    EXPECT_EQ(written, c.written);
  }
  // Given a format, a name without an extension is written in it.
  fs::remove(at("plain"));
  ASSERT_EQ(run("convert --to png in.2bp plain").status, 0);
  EXPECT_TRUE(starts_with(get("plain"), kPngSignature));
}

TEST_F(CliTest, StandardOutputIsStandardOutputBesideAFolderNamedDash) {
  put("in.2bp", encode_2bp(sample_picture()));
  ASSERT_EQ(run("convert in.2bp expected.bmp").status, 0);
  fs::create_directory(at("-"));
  Outcome piped = run("convert in.2bp - --to bmp", "", at("piped.bmp").string());
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(get("piped.bmp"), get("expected.bmp"));
  EXPECT_EQ(files("-"), std::vector<std::string>{});
}

TEST_F(CliTest, ABatchRunsAgainAndKeepsWhatItMade) {
  fs::create_directories(at("card/x"));
  put("card/a.2bp", encode_2bp(sample_picture()));
  put("card/x/b.2bp", encode_2bp(patterned(8, 3)));
  put("card/x/notes.txt", {'h', 'i'});
  ASSERT_EQ(run("convert -r --to png -o out card").status, 0);
  Outcome again = run("convert -r --to png -o out card");
  EXPECT_EQ(again.status, 1) << "without a word of how, existing outputs are refused";

  Outcome kept = run("convert -r --to png -o out card --skip-existing");
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.err, "");
  EXPECT_EQ(kept.out, "skipped 1 file that the plug-in does not read\nkept 2 existing outputs\n");
  // Kept without a look at the input, which may not even be a picture.
  put("junk.2bp", {'j', 'u', 'n', 'k'});
  put("out/junk.png", {'o', 'l', 'd'});
  Outcome junk = run("convert --skip-existing --to png junk.2bp out/junk.png");
  EXPECT_EQ(junk.status, 0) << junk.err;
  EXPECT_EQ(get("out/junk.png"), (std::vector<uint8_t>{'o', 'l', 'd'}));

  // --update replaces only what is older than its input: not what has its
  // input's very time.
  fs::last_write_time(at("out/x/b.png"), fs::last_write_time(at("card/x/b.2bp")));
  put("out/a.png", {'o', 'l', 'd'});
  fs::last_write_time(at("out/a.png"), fs::last_write_time(at("card/a.2bp")) - std::chrono::hours(1));
  Outcome updated = run("convert -j 1 -r --to png -o out card --update -v");
  EXPECT_EQ(updated.status, 0) << updated.err;
  EXPECT_EQ(updated.out, joined("card/a.2bp -> out/a.png\n"
                                "kept out/x/b.png: not older than card/x/b.2bp\n"
                                "skipped card/x/notes.txt: not a 2-bit bitmap\n") +
                             "skipped 1 file that the plug-in does not read\n"
                             "kept 1 existing output\n");
  EXPECT_TRUE(starts_with(get("out/a.png"), kPngSignature));
  // Standard input has no time: what comes from it is newer than any file.
  put("out/a.png", {'o', 'l', 'd'});
  Outcome piped = run("convert --update --to png - out/a.png <card/a.2bp");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(starts_with(get("out/a.png"), kPngSignature));
  EXPECT_EQ(run("convert -r -o out card --force --update").status, 2);
}

TEST_F(CliTest, AVerboseWalkNamesWhatItLeavesAlone) {
  if (windows_) GTEST_SKIP() << "FIFOs and links to devices are POSIX's here";
  fs::create_directories(at("card/sub"));
  put("card/a.2bp", encode_2bp(sample_picture()));
  ASSERT_EQ(mkfifo(at("card/fifo.2bp").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", at("card/null.2bp"));
  fs::create_symlink("sub", at("card/again"));
  // In the walk's order, names in byte order, as every line of a batch.
  Outcome walked = run("convert -j 4 -r -v -o out card");
  EXPECT_EQ(walked.status, 0) << walked.err;
  EXPECT_EQ(walked.out,
            "card/a.2bp -> out/a.bmp\n"
            "left alone card/again: a link to a folder, which a walk does not follow\n"
            "left alone card/fifo.2bp: not a regular file (a FIFO, a device, a socket or a broken link)\n"
            "left alone card/null.2bp: not a regular file (a FIFO, a device, a socket or a broken link)\n");
  Outcome quiet = run("convert -r -o quiet card");
  EXPECT_EQ(quiet.out, "card/a.2bp -> quiet/a.bmp\n") << "only -v names them";
}

TEST_F(CliTest, QuietRunsSayOnlyErrorsAndVerboseOnesSayWhatWasLeft) {
  put("in.2bp", encode_2bp(sample_picture()));
  put("junk.2bp", {'j', 'u', 'n', 'k'});
  Outcome quiet = run("convert -q in.2bp junk.2bp -o out");
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "ce2bp: junk.2bp: not a 2-bit bitmap\n");
  EXPECT_EQ(files("out"), std::vector<std::string>{"in.bmp"});
  EXPECT_EQ(run("convert -q -v in.2bp -o out").status, 2);
  // With the picture on standard output, nothing else goes there.
  Outcome piped = run("convert -v in.2bp - --to bmp", "", at("piped.bmp").string());
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(get("piped.bmp"), get("out/in.bmp"));
}

TEST_F(CliTest, WhatIsDroppedOnTheProgramGoesTheWayConvertTakesIt) {
  if (!windows_) GTEST_SKIP() << "ce2bp.exe only: Explorer starts it with the full names dropped on it";
  fs::create_directories(at("Desktop/pics/sub"));
  put("Desktop/screen.2bp", encode_2bp(sample_picture()));
  ASSERT_EQ(run("convert Desktop/screen.2bp Desktop/toolbar.png").status, 0);
  ASSERT_EQ(run("convert Desktop/screen.2bp Desktop/icon.bmp").status, 0);
  put("Desktop/notes.txt", {'h', 'i'});
  put("Desktop/pics/a.2bp", encode_2bp(patterned(8, 3)));
  put("Desktop/pics/sub/b.2bp", encode_2bp(patterned(8, 4)));
  put("Desktop/pics/readme.txt", {'h', 'i'});
  // As Explorer names them: the full Windows path.
  auto windows_name = [&](const std::string& name) { return joined("Z:" + at(name).string()); };
  std::string drop;
  for (const char* name : {"Desktop/screen.2bp", "Desktop/toolbar.png", "Desktop/icon.bmp", "Desktop/notes.txt",
                           "Desktop/pics"}) {
    drop += " '" + windows_name(name) + "'";
  }
  // Started from a terminal or a pipe it never waits for a key.
  Outcome dropped = run(drop, "timeout 60", "", "</dev/null");
  EXPECT_EQ(dropped.status, 0) << dropped.err;
  EXPECT_EQ(dropped.err, "");
  EXPECT_EQ(dropped.out, "left alone " + windows_name("Desktop/notes.txt") + ": not a 2bp, PNG or BMP picture\n" +
                             windows_name("Desktop/screen.2bp") + " -> " + windows_name("Desktop/screen.png") + "\n" +
                             windows_name("Desktop/toolbar.png") + " -> " + windows_name("Desktop/toolbar.2bp") +
                             "\n" + windows_name("Desktop/icon.bmp") + " -> " + windows_name("Desktop/icon.2bp") +
                             "\n" + windows_name("Desktop/pics/a.2bp") + " -> " +
                             windows_name("Desktop/pics/a.png") + "\n" + "skipped " +
                             windows_name("Desktop/pics/readme.txt") + ": not a 2-bit bitmap\n" +
                             windows_name("Desktop/pics/sub/b.2bp") + " -> " + windows_name("Desktop/pics/sub/b.png") +
                             "\nskipped 1 file that the plug-in does not read\n");
  EXPECT_TRUE(starts_with(get("Desktop/screen.png"), kPngSignature));
  ASSERT_EQ(run("convert Desktop/toolbar.png by-hand.2bp").status, 0);
  EXPECT_EQ(get("Desktop/toolbar.2bp"), get("by-hand.2bp")) << "as convert makes it, the PNG's own colours";
  EXPECT_EQ(files("Desktop/pics/sub"), (std::vector<std::string>{"b.2bp", "b.png"}));

  // Dropped again: each output kept, saying how to convert again.
  Outcome again = run(" '" + windows_name("Desktop/screen.2bp") + "'", "timeout 60", "", "</dev/null");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "kept " + windows_name("Desktop/screen.png") +
                           ": it exists (delete it to convert its picture again)\nkept 1 existing output\n");
  // A folder in the output's place is kept too, but no advice deletes it.
  put("Desktop/pics/c.2bp", encode_2bp(patterned(8, 5)));
  fs::create_directories(at("Desktop/pics/c.png"));
  Outcome folder = run(" '" + windows_name("Desktop/pics/c.2bp") + "'", "timeout 60", "", "</dev/null");
  EXPECT_EQ(folder.status, 0) << folder.err;
  EXPECT_EQ(folder.out, "kept " + windows_name("Desktop/pics/c.png") +
                            ": it exists and is not a regular file\nkept 1 existing output\n");
  // Only absolute names of things that exist make a drop: a command's
  // name, or a file named like one, never does.
  put("info", encode_2bp(sample_picture()));
  EXPECT_EQ(run("info", "timeout 60", "", "</dev/null").status, 2) << "info with no FILE is a mistake";
  EXPECT_EQ(run("Desktop/screen.2bp", "timeout 60", "", "</dev/null").status, 2) << "a relative name is no drop";
  Outcome missing = run(drop + " '" + windows_name("Desktop/gone.2bp") + "'", "timeout 60", "", "</dev/null");
  EXPECT_EQ(missing.status, 2) << "a name that leads nowhere is no drop";
}

TEST_F(CliTest, JsonLinesArriveAsTheyAreKnown) {
  if (windows_) GTEST_SKIP() << "the run is watched through its POSIX process";
  std::string operands = put_numbered(6, [](int i) { return patterned(4096, 2048 + i); });
  // Each line is written as soon as it is known, whole, not when a buffer
  // fills: a reader sees the first line while the run still hashes.
  pid_t child = fork();
  if (child == 0) {
    std::string line = "cd '" + directory_.string() + "' && exec " + command_ + " info --jsonl --hash -j 1" +
                       operands + " >lines.jsonl";
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  bool seen_while_running = false;
  int status = 0;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60); std::chrono::steady_clock::now() < end;) {
    std::string lines = slurp(at("lines.jsonl"));
    if (waitpid(child, &status, WNOHANG) == child) break;
    // Some lines and not yet all: a buffer filled at the end would show
    // none and then all at once.
    auto count = std::count(lines.begin(), lines.end(), '\n');
    if (count > 0 && count < 6) {
      seen_while_running = true;
      EXPECT_EQ(lines.back(), '\n') << "a line arrived cut short";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (seen_while_running) waitpid(child, &status, 0);
  EXPECT_TRUE(seen_while_running) << "the lines came all at once at the end";
  std::string lines = slurp(at("lines.jsonl"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 6);
}

// What a shell command line prints.
std::string output_of(const std::string& line) {
  std::string text;
  if (FILE* pipe = popen(line.c_str(), "r")) {
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
    pclose(pipe);
  }
  return text;
}

// The SHA-256 that Python's own hashlib gives of `bytes`.
std::string python_sha256(const fs::path& scratch, const std::vector<uint8_t>& bytes) {
  fs::path input = scratch / "hash-input";
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  std::string digest = output_of("/usr/bin/python3 -c 'import hashlib, sys; "
                                 "print(hashlib.sha256(open(sys.argv[1], \"rb\").read()).hexdigest(), end=\"\")' '" +
                                 input.string() + "'");
  fs::remove(input);
  return digest;
}

// What the picture looks like by the format's rules: its width and height,
// then each pixel's red, green and blue, rows from the top.
std::vector<uint8_t> looks(const TestPicture& picture) {
  std::vector<uint8_t> bytes;
  uint32_t width = static_cast<uint32_t>(picture.width), rows = rows_of(picture);
  for (uint32_t value : {width, rows}) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
  }
  for (uint32_t top = 0; top < rows; ++top) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t index = picture.pixels[stored_row(picture, top) * width + x];
      for (int channel : {2, 1, 0}) bytes.push_back(picture.palette[4 * index + channel]);
    }
  }
  return bytes;
}

TEST_F(CliTest, InfoCataloguesATreeAndFindsOnePictureStoredTwice) {
  TestPicture picture = patterned(45, 7);
  picture.palette = {1, 2, 3, 0, 40, 50, 60, 0, 70, 80, 90, 0, 200, 210, 220, 0};
  // The same picture again: other headers, the palette in another order
  // with the indexes to match, spare bits and padding set.
  TestPicture again = picture;
  again.info_size = 108;
  again.off_bits = 90;
  again.height = -7;
  for (uint32_t row = 0; row < 7; ++row) {
    for (uint32_t x = 0; x < 45; ++x) again.pixels[row * 45 + x] = 3 - picture.pixels[(6 - row) * 45 + x];
  }
  again.palette = {200, 210, 220, 9, 70, 80, 90, 9, 40, 50, 60, 9, 1, 2, 3, 9};
  again.spare_pixel = 3;
  TestPicture other = picture;
  other.pixels[0] ^= 1;
  fs::create_directories(at("card/b"));
  put("card/a.2bp", encode_2bp(picture));
  put("card/b/copy.2bp", encode_2bp(again));
  put("card/b/other.2bp", encode_2bp(other));
  put("card/b/notes.txt", {'h', 'i'});
  std::vector<uint8_t> truncated = encode_2bp(other);
  truncated.resize(100);
  put("card/z.2bp", truncated);

  Outcome lines = run("info -r --jsonl --hash card");
  EXPECT_EQ(lines.status, 1);
  EXPECT_EQ(lines.err, "ce2bp: " + joined("card/z.2bp") + ": file ends before its pixel rows\n"
                       "ce2bp: skipped 1 file that the plug-in does not read\n");
  // One object a line, in the walk's order, each parsed back by Python.
  std::ofstream(at("fields.py")) << "import json, sys\n"
                                    "for line in sys.stdin:\n"
                                    "    r = json.loads(line)\n"
                                    "    print(r['file'], r.get('sha256', '-'), r['headers'].get('biWidth'), r['headers'].get('biHeight'))\n";
  std::ofstream(at("lines.jsonl")) << lines.out;
  std::string fields = output_of("cd '" + directory_.string() + "' && /usr/bin/python3 fields.py <lines.jsonl");
  std::string same = python_sha256(directory_, looks(picture));
  std::string changed = python_sha256(directory_, looks(other));
  EXPECT_EQ(fields, joined("card/a.2bp ") + same + " 45 7\n" + joined("card/b/copy.2bp ") + same + " 45 -7\n" +
                        joined("card/b/other.2bp ") + changed + " 45 7\n" + joined("card/z.2bp") + " - 45 7\n")
      << lines.out;
  EXPECT_NE(same, changed);
  // A row longer than the pieces its colours are hashed in, of an odd
  // width, so that a piece's end and the row's last pixel are both met.
  TestPicture wide = patterned(8195, 2);
  put("wide.2bp", encode_2bp(wide));
  Outcome hashed = run("info --jsonl --hash wide.2bp");
  EXPECT_NE(hashed.out.find("\"sha256\": \"" + python_sha256(directory_, looks(wide)) + "\""), std::string::npos)
      << hashed.out;

  // A folder named twice is walked once.
  Outcome twice = run("info -r card ./card");
  EXPECT_EQ(std::count(twice.out.begin(), twice.out.end(), '\n'), 4) << twice.out;
  EXPECT_EQ(run("convert -r -o twice card ./card").status, 1) << "card/z.2bp is cut short";
  EXPECT_EQ(files("twice"), (std::vector<std::string>{"a.bmp", "b"}));
  EXPECT_EQ(files("twice/b"), (std::vector<std::string>{"copy.bmp", "other.bmp"}));

  // The text form lists the same files with the same counts; -j 1 agrees.
  Outcome text = run("info -r -j 1 --hash card");
  std::istringstream text_lines(text.out);
  std::string first;
  std::getline(text_lines, first);
  EXPECT_EQ(first, joined("card/a.2bp") + ": 2-bit bitmap, 45 x 7, bottom row first, palette #030201 #3c3228 #5a5046 #dcd2c8, "
                   "sha256 " + same);
  EXPECT_NE(text.out.find("skipped 1 file that the plug-in does not read\n"), std::string::npos) << text.out;
}

TEST_F(CliTest, JobsDefaultToTheProcessorsTheCommandMayRunOn) {
  if (windows_) GTEST_SKIP() << "the Windows build counts the system's processors";
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) processors.push_back(cpu);
  }
  if (std::system("taskset -c 0 true 2>/dev/null") != 0) GTEST_SKIP() << "no taskset";
  // Put within one processor, and within two where the test has them, the
  // default is that many jobs; the help shows it.
  std::string mask;
  for (size_t count = 1; count <= std::min<size_t>(2, processors.size()); ++count) {
    mask += (count > 1 ? "," : "") + std::to_string(processors[count - 1]);
    for (const char* command : {"info", "convert"}) {
      SCOPED_TRACE(std::string(command) + " within " + mask);
      Outcome help = run(std::string(command) + " --help", "taskset -c " + mask);
      EXPECT_EQ(help.status, 0) << help.err;
      EXPECT_NE(help.out.find("[1 - 1024]=" + std::to_string(count) + "\n"), std::string::npos) << help.out;
    }
  }
}

TEST_F(CliTest, WithoutLibcryptoHashingFailsInOneLineAndNothingElseLoadsIt) {
  if (!can_refuse_calls()) GTEST_SKIP() << "libcrypto is loaded natively";
  std::string operands;
  for (int i = 0; i < 6; ++i) {
    put("p" + std::to_string(i) + ".2bp", encode_2bp(patterned(9 + i, 4)));
    operands += " p" + std::to_string(i) + ".2bp";
  }
  fs::path log = directory_.string() + ".refused";
  // A system without libssl3: the run cannot hash anything, which is one
  // fact, said once, however many files were named.
  Outcome hashed = run("info --hash -j 4" + operands, refusing("libcrypto", log));
  EXPECT_EQ(hashed.status, 1);
  EXPECT_NE(hashed.err.find("libcrypto"), std::string::npos) << hashed.err;
  EXPECT_EQ(std::count(hashed.err.begin(), hashed.err.end(), '\n'), 1) << hashed.err;
  EXPECT_NE(slurp(log), "");
  fs::remove(log);
  // Runs that do not hash never ask for it.
  for (std::string arguments : {"info" + operands, "info --jsonl" + operands, "convert -o out" + operands}) {
    SCOPED_TRACE(arguments);
    Outcome plain = run(arguments, refusing("libcrypto", log));
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(slurp(log), "");
  }
}

}  // namespace
}  // namespace ce2bp::test
