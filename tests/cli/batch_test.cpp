// Pipelines and whole folders: standard input and output in place of files,
// recursive runs that mirror a tree, many jobs at once with the promises of
// one, and a progress line only where a person watches.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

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

// More than 64 KiB, the copy's chunk, with the bytes that a Windows text
// stream would change: CR LF and 0x1A, which ends a text file.
TestPicture piped_picture() {
  TestPicture picture = patterned(640, 420);
  picture.palette = sample_picture().palette;
  const uint8_t traps[] = {0, 0, 3, 1, 0, 0, 2, 2, 0, 1, 2, 2};  // the stored bytes 0D 0A 1A
  std::copy(std::begin(traps), std::end(traps), picture.pixels.begin());
  return picture;
}

TEST_F(CliTest, StandardInputAndOutputGiveTheBytesOfTheFileForm) {
  put("in.2bp", encode_2bp(piped_picture()));
  fs::create_directories(at("tmp"));
  // Where the copy is made natively; Wine gives Windows programs the
  // folder its registry names, which the Windows habits test looks in.
  std::string temporary = windows_ ? "" : "TMPDIR=" + at("tmp").string();
  for (const char* format : {"bmp", "png"}) {
    SCOPED_TRACE(format);
    std::string file_form = std::string("file.") + format;
    ASSERT_EQ(run("convert --force in.2bp " + file_form).status, 0);
    Outcome to_stdout = run(std::string("convert in.2bp - --to ") + format, "", at("piped").string());
    EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.err, "");
    EXPECT_EQ(get("piped"), get(file_form)) << "standard output carries only the picture";
    // Unnamed natively where the system allows, else named.
    for (const char* file_system : {"", "tmpfile"}) {
      SCOPED_TRACE(file_system);
      Outcome both = run(std::string("convert - - --to ") + format + " <in.2bp",
                         temporary + " " + refusing(file_system, directory_.string() + ".refused"),
                         at("both").string());
      EXPECT_EQ(both.status, 0) << both.err;
      EXPECT_EQ(get("both"), get(file_form));
      EXPECT_EQ(files("tmp"), std::vector<std::string>{}) << "the private copy was left behind";
    }
  }
  fs::remove(directory_.string() + ".refused");
  Outcome from_stdin = run("convert - from-stdin.bmp <in.2bp");
  EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
  EXPECT_EQ(get("from-stdin.bmp"), get("file.bmp"));
  Outcome info = run("info - <in.2bp");
  EXPECT_EQ(info.out, "-: 2-bit bitmap, 640 x 420, bottom row first, palette #000000 #ff0000 #0000ff #ffffff\n");
  EXPECT_EQ(files(), (std::vector<std::string>{"both", "file.bmp", "file.png", "from-stdin.bmp", "in.2bp",
                                               "piped", "tmp"}));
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
  EXPECT_EQ(result.err, "ce2bp: " + joined("card/Windows/broken.2bp") + ": file ends before its pixel rows\n");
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
  EXPECT_NE(again.err.find(joined("four/pic2.bmp") + ": already exists"), std::string::npos) << again.err;
  EXPECT_EQ(get("four/pic2.bmp"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  std::map<std::string, std::vector<uint8_t>> kept = tree(at("four"));
  EXPECT_EQ(kept.size(), 6u) << "no temporary file was left";
}

TEST_F(CliTest, ConvertSaysEachLineInTheOrderOfItsInputsHoweverTheJobsFinish) {
  // The first picture takes longest, and failures lie between the others.
  fs::create_directories(at("card/b"));
  put("card/a.2bp", encode_2bp(patterned(2048, 2048)));
  put("card/b/c.2bp", encode_2bp(sample_picture()));
  std::vector<uint8_t> broken = encode_2bp(patterned(40, 10));
  broken.resize(broken.size() - 50);
  put("card/b/d.2bp", broken);
  put("card/e.2bp", encode_2bp(patterned(8, 3)));
  put("card/f.2bp", broken);
  put("card/g.2bp", encode_2bp(patterned(8, 4)));
  put("junk.2bp", {'j', 'u', 'n', 'k'});
  put("z.2bp", encode_2bp(patterned(8, 5)));
  // The walk's order: names in byte order, a folder's files where its name
  // falls; then the next operand.
  const std::string expected = joined(
      "card/a.2bp -> out/a.png\n"
      "card/b/c.2bp -> out/b/c.png\n"
      "ce2bp: card/b/d.2bp: file ends before its pixel rows\n"
      "card/e.2bp -> out/e.png\n"
      "ce2bp: card/f.2bp: file ends before its pixel rows\n"
      "card/g.2bp -> out/g.png\n"
      "ce2bp: junk.2bp: not a 2-bit bitmap\n"
      "z.2bp -> out/z.png\n");
  for (const char* jobs : {"-j 8", "-j 8", "-j 1"}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(at("out"));
    // Both streams into one pipe, as a log gathers them.
    Outcome result = run(std::string("convert --to png -r card junk.2bp z.2bp -o out ") + jobs, "", "", "2>&1");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, expected);
  }
}

TEST_F(CliTest, AProgressLineOnlyWhereAPersonWatches) {
  if (windows_) GTEST_SKIP() << "the pseudo-terminal is native only";
  std::string names;
  for (int i = 0; i < 40; ++i) {
    std::string name = "p" + std::to_string(i) + ".2bp";
    if (i % 10 == 9) {
      put(name, {'j', 'u', 'n', 'k'});
    } else {
      put(name, encode_2bp(patterned(64, 64)));
    }
    names += " " + name;
  }
  // convert, and info when it decodes every picture for a hash.
  struct Case {
    const char* command;
    const char* again;  // what the run in the terminal adds
    const char* counts;
    int status;
  };
  // info reports a file that is no 2bp; it fails none.
  const Case cases[] = {
      {"convert -j 2 -o out", " --force", "40/40 files: 36 converted, 4 failed", 1},
      {"info --hash -j 2", "", "40/40 files: 40 examined, 0 failed", 0},
      {"info --hash --jsonl -j 2", "", "40/40 files: 40 examined, 0 failed", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::string arguments = c.command + names;
    Outcome piped = run(arguments);
    EXPECT_EQ(piped.status, c.status);
    EXPECT_EQ(piped.err.find("files/s"), std::string::npos) << "no progress line on a pipe";
    auto started = std::chrono::steady_clock::now();
    Outcome watched = run_in_terminal(arguments + c.again);
    auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(watched.status, c.status) << watched.out;
    // Failures are not counted as done.
    EXPECT_NE(watched.out.find(c.counts), std::string::npos) << watched.out;
    // Redrawn in place at most ten times a second, whatever lines come
    // between, and cleared at the end.
    size_t draws = 0;
    for (size_t at = 0; (at = watched.out.find("files/s", at)) != std::string::npos; ++at) ++draws;
    EXPECT_LE(draws, 2 + static_cast<size_t>(elapsed / std::chrono::milliseconds(100))) << watched.out;
    EXPECT_NE(watched.out.rfind("\r\033[K"), std::string::npos);
    EXPECT_EQ(watched.out.find("files/s", watched.out.rfind("\r\033[K")), std::string::npos)
        << "the progress line was left on the screen";
    // Every line the run prints starts where the progress line was cleared.
    for (size_t at = 0; (at = watched.out.find("files/s", at)) != std::string::npos; ++at) {
      size_t after = watched.out.find("\033[K", at) + 3;
      EXPECT_EQ(watched.out.compare(after, 1, "\r"), 0) << "a line was printed onto the progress line";
    }
  }
}

TEST_F(CliTest, AnInterruptClearsTheProgressLine) {
  if (!can_refuse_calls()) GTEST_SKIP() << "the pseudo-terminal and the preload are native only";
  // Once three outputs are in place every job is held in its write: the
  // run is under way, quiet, with its progress line the last thing drawn.
  std::string operands = put_numbered(12, [](int) { return patterned(2048, 512); });
  fs::path log = directory_.string() + ".refused";
  std::string line = "cd '" + directory_.string() + "' && exec env " + refusing("held", log) + " " + command_ +
                     " convert -q -j 4 -o out" + operands;
  struct winsize size = {};
  size.ws_row = 50;
  size.ws_col = 100;
  int terminal = -1;
  pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  std::string screen;
  bool interrupted = false;
  char buffer[4096];
  auto all_held = [&] {
    std::istringstream notes(slurp(log));
    size_t held = 0;
    for (std::string note; std::getline(notes, note);) held += note == "held" ? 1 : 0;
    return held >= 4;
  };
  for (;;) {
    struct pollfd ready = {terminal, POLLIN, 0};
    if (poll(&ready, 1, 50) > 0) {
      ssize_t got = read(terminal, buffer, sizeof buffer);
      if (got <= 0) break;
      screen.append(buffer, static_cast<size_t>(got));
    }
    if (!interrupted && screen.find("files/s") != std::string::npos && all_held()) {
      kill(child, SIGINT);
      interrupted = true;
    }
  }
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);
  fs::remove(log);
  ASSERT_TRUE(interrupted) << "no progress line was drawn: " << screen;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_NE(screen.find("\r\033[K", screen.rfind("files/s")), std::string::npos)
      << "the progress line was left on the screen";
}

}  // namespace
}  // namespace ce2bp::test

namespace ce2bp::test {
namespace {

// Shell text that runs the command as an ordinary user: root reads every
// file whatever its mode.
std::string unprivileged(const fs::path& scratch) {
  if (geteuid() != 0) return "";
  fs::permissions(scratch, fs::perms::all);
  return "setpriv --reuid=65534 --regid=65534 --clear-groups";
}

TEST_F(CliTest, AWalkNamesWhatItCannotReadAndWalksTheRest) {
  if (windows_) GTEST_SKIP() << "modes and long paths are POSIX's here";
  for (const char* folder : {"a", "b", "c"}) {
    for (const char* file : {"1", "2", "3"}) {
      fs::create_directories(at(std::string("t/") + folder));
      put(std::string("t/") + folder + "/" + file + ".2bp", encode_2bp(patterned(9, 4)));
    }
  }
  put("t/c/locked.2bp", encode_2bp(patterned(9, 4)));
  put("t/c/notes.txt", {'h', 'i', '\n'});
  fs::permissions(at("t/b"), fs::perms::none);
  fs::permissions(at("t/c/locked.2bp"), fs::perms::none);
  // Folders nested past the system's limit on a path's length.
  std::string deep = "t/deep";
  fs::create_directories(at(deep));
  int folder = open(at(deep).c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < 500 && folder >= 0; ++level) {
    mkdirat(folder, "nine-char", 0755);
    int next = openat(folder, "nine-char", O_RDONLY | O_DIRECTORY);
    close(folder);
    folder = next;
  }
  close(folder);

  Outcome result = run("convert -r t -o out", unprivileged(directory_));
  fs::permissions(at("t/b"), fs::perms::owner_all);
  std::system(("rm -rf '" + at("t/deep").string() + "'").c_str());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("ce2bp: t/b: cannot read the folder: Permission denied\n"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("ce2bp: t/c/locked.2bp: cannot open: Permission denied\n"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("/nine-char: cannot read the folder: File name too long\n"), std::string::npos)
      << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 3) << result.err;
  // Only what was read and is not a picture counts as skipped.
  EXPECT_NE(result.out.find("skipped 1 file that the plug-in does not read"), std::string::npos) << result.out;
  EXPECT_EQ(tree(at("out")).size(), 6u);
}

TEST_F(CliTest, RunsReplacingOutputsInOneFolderAtOnceDoNotMistakeEachOthersFiles) {
  std::string operands = put_numbered(60, [](int i) { return patterned(64 + i, 32); });
  // The system gives a replaced file's number to the next new one: a run
  // must not take another run's new file for one of its own.
  std::string line = "cd '" + directory_.string() + "' && {";
  for (int run = 0; run < 3; ++run) {
    line += " (" + command_ + " convert --force -j 4 -o out" + operands + " >/dev/null 2>err" + std::to_string(run) +
            "; echo $? >status" + std::to_string(run) + ") &";
  }
  ASSERT_EQ(std::system((line + " wait; }").c_str()), 0);
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(slurp(at("status" + std::to_string(run))), "0\n") << slurp(at("err" + std::to_string(run)));
  }
  EXPECT_EQ(files("out").size(), 60u);
}

TEST_F(CliTest, AWalkNeverEntersAFolderTwiceNorItsOwnOutput) {
  fs::create_directories(at("card/x"));
  put("card/x/1.2bp", encode_2bp(patterned(9, 4)));
  put("card/2.2bp", encode_2bp(patterned(7, 3)));
  // A link back up the tree, and the output folder inside it.
  fs::create_directory_symlink("..", at("card/x/up"));
  Outcome first = run("convert -r card -o card/out");
  EXPECT_EQ(first.status, 0) << first.err;
  // Spelled with a separator at its end, the output folder is still itself.
  Outcome again = run(std::string("convert -r card -o card") + (windows_ ? "\\\\out\\\\" : "/out/") + " --force");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(std::count(again.out.begin(), again.out.end(), '\n'), 2) << again.out;
  std::vector<std::string> written;
  for (const auto& [name, bytes] : tree(at("card/out"))) written.push_back(name);
  EXPECT_EQ(written, (std::vector<std::string>{"2.bmp", "x/1.bmp"}));
}

TEST_F(CliTest, ThePlugInDecodesTheFileThatWasChecked) {
  const char* library = std::getenv("CE2BP_REFUSE_CALLS_LIBRARY");
  if (library == nullptr) GTEST_SKIP() << "needs the preloaded library";
  // Between the command's look and the plug-in's open, the name is given
  // to a FIFO, whose open would wait for a writer for ever. With /proc the
  // plug-in reads the file that was looked at; without it, the name, and
  // the FIFO is refused at once. Into a folder with no --to, the look is
  // the plan's, which chose the output's format by that file: its job
  // converts that same file.
  struct Case {
    const char* name;
    const char* output;
    const char* refused;
    int status;
    const char* said;
  } cases[] = {{"the open file", "out.bmp", "", 0, ""},
               {"the name, without /proc", "out.bmp", "proc", 1, "file changed while it was read"},
               {"the file the plan looked at", "-o out", "", 0, ""},
               // The plug-in would read the FIFO with the plan's look at the
               // file: the job looks again just before, and sees the FIFO.
               {"the plan's name, without /proc", "-o out", "proc", 1, "not a regular file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(at("swap"));
    fs::remove_all(at("out"));
    fs::remove(at("out.bmp"));
    fs::create_directories(at("swap"));
    put("swap/pic.2bp", encode_2bp(sample_picture()));
    ASSERT_EQ(mkfifo(at("swap/pic.2bp.fifo").c_str(), 0600), 0);
    Outcome result = run(std::string("convert swap/pic.2bp ") + c.output,
                         "timeout 20 env ASAN_OPTIONS=$ASAN_OPTIONS:verify_asan_link_order=0 LD_PRELOAD='" +
                             std::string(library) + "' CE2BP_SWAP_NAME=swap/pic.2bp CE2BP_REFUSE=" + c.refused);
    std::string made = std::string(c.output) == "out.bmp" ? "out.bmp" : "out/pic.bmp";
    EXPECT_EQ(result.status, c.status) << result.err;
    if (c.status == 0) {
      EXPECT_EQ(read_with_pillow(at(made)).width, 37u);
    } else {
      EXPECT_NE(result.err.find(std::string("swap/pic.2bp: ") + c.said), std::string::npos) << result.err;
      EXPECT_FALSE(fs::exists(at(made)));
    }
  }
}

// Three pictures of 768 MiB of blocks each: any one fits in the 2 GiB of
// the 32-bit ce2bp.exe, but not three at once.
TEST_F(CliTest, TheAddressSpaceOfThirtyTwoBitsFailsNoPictureThatFitsAlone) {
  if (!windows_) GTEST_SKIP() << "ce2bp.exe only";
  std::vector<uint8_t> header = headers_claiming(32768, 32767);
  for (const char* name : {"h1.2bp", "h2.2bp", "h3.2bp"}) {
    put(name, header);
    fs::resize_file(at(name), 70 + uint64_t{8192} * 32767);  // sparse: rows of zeros
  }
  Outcome result = run("convert -j 3 -o out h1.2bp h2.2bp h3.2bp");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(files("out"), (std::vector<std::string>{"h1.bmp", "h2.bmp", "h3.bmp"}));
  fs::remove_all(at("out"));
  // A thousand jobs asked for among small pictures: their threads' stacks
  // alone would fill the address space.
  std::string small;
  for (int i = 0; i < 100; ++i) {
    put("s" + std::to_string(i) + ".2bp", encode_2bp(sample_picture()));
    small += " s" + std::to_string(i) + ".2bp";
  }
  Outcome many = run("convert -q -j 1024 -o out h1.2bp" + small);
  EXPECT_EQ(many.status, 0) << many.err.substr(0, 500);
  EXPECT_EQ(files("out").size(), 101u);
  fs::remove_all(at("out"));  // 1.5 GB
}

// Runs the shell text `line`, which ends by exec'ing the command, and
// answers the command's peak resident memory in KiB.
long peak_kib(const std::string& line, int* status) {
  pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int wait_status = 0;
  struct rusage usage = {};
  wait4(child, &wait_status, 0, &usage);
  *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return usage.ru_maxrss;
}

TEST_F(CliTest, LimitsOnThreadsDescriptorsAndMemoryCostSpeedNotPictures) {
  if (!limits_apply_) GTEST_SKIP() << "ulimit limits the native process, unsanitized and not emulated";
  std::string many;
  for (int i = 0; i < 300; ++i) {
    put("m" + std::to_string(i) + ".2bp", encode_2bp(patterned(5 + i % 7, 3)));
    many += " m" + std::to_string(i) + ".2bp";
  }
  struct Limit {
    const char* name;
    std::string setup;
    std::string jobs;
  };
  // A picture of 48 MiB of blocks among them, which fits beside the
  // threads' stacks only when there are not too many.
  put("large.2bp", headers_claiming(8192, 8192));
  fs::resize_file(at("large.2bp"), 70 + uint64_t{8192} * 2048);
  many += " large.2bp";
  const Limit limits[] = {
      {"descriptors", "ulimit -n 64;", "-j 64"},
      {"threads", "ulimit -v 150000;", "-j 1024"},
  };
  for (const Limit& limit : limits) {
    SCOPED_TRACE(limit.name);
    fs::remove_all(at("out"));
    Outcome result = run("convert " + limit.jobs + " -o out" + many, limit.setup);
    EXPECT_EQ(result.status, 0) << result.err.substr(0, 500);
    EXPECT_EQ(files("out").size(), 301u);
  }
  // Four pictures of 48 MiB of blocks each. Under the first limit any one
  // fits, but not two at once; under the second two would fit, but not in
  // the budget, half of what is left: the jobs never hold two at once.
  std::vector<uint8_t> header = headers_claiming(8192, 8192);
  for (const char* name : {"b1.2bp", "b2.2bp", "b3.2bp", "b4.2bp"}) {
    put(name, header);
    fs::resize_file(at(name), 70 + uint64_t{8192} * 2048);  // sparse: rows of zeros
  }
  for (const char* limit : {"ulimit -v 90000;", "ulimit -v 200000;"}) {
    SCOPED_TRACE(limit);
    fs::remove_all(at("four"));
    int status = -1;
    long peak = peak_kib("cd '" + directory_.string() + "' && " + limit + " exec " + command_ +
                             " convert -j 4 -o four b1.2bp b2.2bp b3.2bp b4.2bp >/dev/null 2>four.err",
                         &status);
    EXPECT_EQ(status, 0) << slurp(at("four.err"));
    EXPECT_EQ(files("four").size(), 4u);
    EXPECT_LT(peak, 2 * 48 * 1024) << "two pictures' blocks were held at once";
  }
  // Hashing holds a row of three bytes a pixel beside the blocks: two
  // single rows of 64 Mi pixels (48 MiB of blocks, 192 MiB of colours each)
  // fit the limit one at a time, not at once.
  for (const char* name : {"w1.2bp", "w2.2bp"}) {
    put(name, headers_claiming(1 << 26, 1));
    fs::resize_file(at(name), 70 + (uint64_t{1} << 24));
  }
  Outcome wide = run("info --hash -j 2 w1.2bp w2.2bp", "ulimit -v 400000;");
  EXPECT_EQ(wide.status, 0) << wide.err;
  // A PNG encoder that holds its rows whole must not make a picture just
  // under the size it streams at cost more than one just over it:
  // 65532 x 8192 is 128 MiB of filtered rows, 65536 x 8193 a little more.
  put("under.2bp", headers_claiming(65532, 8192));
  fs::resize_file(at("under.2bp"), 70 + uint64_t{16384} * 8192);
  put("over.2bp", headers_claiming(65536, 8193));
  fs::resize_file(at("over.2bp"), 70 + uint64_t{16384} * 8193);
  Outcome png = run("convert -j 1 --to png -o png over.2bp under.2bp", "ulimit -v 470000;");
  EXPECT_EQ(png.status, 0) << png.err;
  EXPECT_EQ(files("png"), (std::vector<std::string>{"over.png", "under.png"}));
  // With no descriptor left for the plug-in's own open, the system's reason.
  // (Descriptors this test inherits are closed first.)
  Outcome no_descriptors = run("convert m0.2bp lone.bmp", "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; prlimit --nofile=4");
  EXPECT_EQ(no_descriptors.status, 1) << no_descriptors.err;
  EXPECT_NE(no_descriptors.err.find("the plug-in cannot open it: Too many open files"), std::string::npos)
      << no_descriptors.err;
}

}  // namespace
}  // namespace ce2bp::test
