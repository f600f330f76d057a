// Outputs are complete or absent: a failed write, an interrupt, a kill or a
// file system without unnamed files, RENAME_NOREPLACE or hard links never
// leave a half-written picture or a temporary file, and never replace a file
// that --force did not allow to be replaced.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/cli/cli_fixture.h"

namespace ce2bp::test {
namespace {

namespace fs = std::filesystem;

class OutputSafetyTest : public CliTest {
 protected:
  // The native command runs once as it is and once for each file system it
  // falls back on; the Windows one as it is.
  std::vector<std::string> file_systems() const {
    if (!can_refuse_calls()) return {""};
    return {"", "tmpfile", "tmpfile,renameat2", "tmpfile,renameat2,link", "linkat", "proc"};
  }
  fs::path log() const { return directory_.string() + ".refused"; }
  // The calls refused since the last look, one to a line.
  std::string refused_calls() {
    refused_calls_seen_ = slurp(log());
    fs::remove(log());
    return refused_calls_seen_;
  }
  std::string refused_calls_seen_;
  // How many times the log notes `call`.
  size_t notes_of(const std::string& call) const {
    std::istringstream notes(slurp(log()));
    size_t count = 0;
    for (std::string line; std::getline(notes, line);) count += line == call ? 1 : 0;
    return count;
  }
};

TEST_F(OutputSafetyTest, AFailedWriteLeavesOnlyTheInput) {
  put("in.2bp", encode_2bp(patterned(256, 256)));  // 32 KiB of 4-bit rows
  put("small.2bp", encode_2bp(sample_picture()));
  for (const std::string& file_system : file_systems()) {
    SCOPED_TRACE(file_system);
    fs::remove_all(at("out"));
    // Past 16 blocks of 512 bytes a write fails with EFBIG, which fails that
    // file; SIGXFSZ, left to its default, would end the whole batch. (Wine
    // itself would die of it, which only the shell can prevent.)
    std::string limit = std::string(windows_ ? "trap '' XFSZ; " : "") + "ulimit -f 16; ";
    Outcome result = run("convert -j 1 in.2bp small.2bp -o out", limit + refusing(file_system, log()));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("ce2bp: " + joined("out/in.bmp") + ": cannot write: "), std::string::npos) << result.err;
    if (!windows_) {
      EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    }
    EXPECT_EQ(files("out"), std::vector<std::string>{"small.bmp"});
  }
}

TEST_F(OutputSafetyTest, SaysWhyAnOutputCannotBeMade) {
  put("in.2bp", encode_2bp(sample_picture()));
  Outcome result = run("convert in.2bp no-folder/out.bmp");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("ce2bp: no-folder/out.bmp: cannot create a file in no-folder/: "),
            std::string::npos)
      << result.err;
  if (!windows_) {
    EXPECT_NE(result.err.find("No such file or directory"), std::string::npos) << result.err;
  }
}

TEST_F(OutputSafetyTest, EveryFileSystemKeepsTheNoOverwritePromise) {
  const std::vector<uint8_t> input = encode_2bp(sample_picture());
  put("in.2bp", input);
  ASSERT_EQ(run("convert in.2bp expected.bmp").status, 0);
  std::vector<uint8_t> expected = get("expected.bmp");
  EXPECT_EQ(expected.size(), 14u + 104u + 100u);
  fs::remove(at("expected.bmp"));
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  // Every name in the scratch directory and its folders.
  auto everything = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(directory_)) {
      names.push_back(entry.path().lexically_relative(directory_).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  // What stands at OUT before the run.
  enum class Existing { OldFile, Fifo, LinkToDevice, DanglingLink, TheInput };
  struct Case {
    const char* name;
    const char* arguments;
    const char* output;
    Existing existing;
    int status;        // 0 when it is replaced
    const char* said;  // in standard error
  };
  const Case cases[] = {
      {"a file", "convert in.2bp out.bmp", "out.bmp", Existing::OldFile, 1, "out.bmp: already exists"},
      {"a file, --force", "convert --force in.2bp out.bmp", "out.bmp", Existing::OldFile, 0, ""},
      // /dev/stdout is a link to a descriptor; root renaming a picture over
      // a device or such a link would break the whole system's.
      // --force would refuse it too: no advice to give it.
      {"a FIFO", "convert in.2bp out.png", "out.png", Existing::Fifo, 1, "not a regular file, and never replaced"},
      {"a FIFO, --force", "convert --force in.2bp out.png", "out.png", Existing::Fifo, 1,
       "not a regular file, and never replaced"},
      {"a FIFO, --update", "convert --update in.2bp out.png", "out.png", Existing::Fifo, 1,
       "not a regular file, and never replaced"},
      {"a link to a device, --force", "convert --force in.2bp out.png", "out.png", Existing::LinkToDevice, 1,
       "not a regular file, and never replaced"},
      {"a link to a device, --update", "convert --update in.2bp out.png", "out.png", Existing::LinkToDevice, 1,
       "not a regular file, and never replaced"},
      {"a dangling link, --force", "convert --force in.2bp out.png", "out.png", Existing::DanglingLink, 1,
       "not a regular file, and never replaced"},
      {"a dangling link, --update", "convert --update in.2bp out.png", "out.png", Existing::DanglingLink, 1,
       "not a regular file, and never replaced"},
      // CE's own bitmaps are often named .bmp.
      {"the input itself", "convert --force out.bmp out.bmp", "out.bmp", Existing::TheInput, 1, "is the input itself"},
      {"the input itself, through -o", "convert --force -o dd dd/x.bmp", "dd/x.bmp", Existing::TheInput, 1,
       "is the input itself"},
  };
  for (const std::string& file_system : file_systems()) {
    SCOPED_TRACE(file_system);
    fs::remove(at("out.bmp"));
    refused_calls();
    Outcome made = run("convert in.2bp out.bmp", "umask 027; " + refusing(file_system, log()));
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(get("out.bmp"), expected);
    refused_calls();
    // As any file the user makes: 0666 less the umask.
    if (!windows_) {
      EXPECT_EQ(fs::status(at("out.bmp")).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    // The fallbacks were really taken: each refused call was made and
    // refused.
    std::string calls;
    for (const char* call : {"tmpfile", "renameat2", "link", "linkat", "proc"}) {
      bool named = ("," + file_system + ",").find("," + std::string(call) + ",") != std::string::npos;
      bool made_and_refused = ("\n" + refused_calls_seen_ + "\n").find("\n" + std::string(call) + "\n") !=
                              std::string::npos;
      EXPECT_EQ(made_and_refused, named) << call;
    }

    for (const Case& c : cases) {
      // Devices, FIFOs and links are POSIX's here.
      if (windows_ && c.existing != Existing::OldFile && c.existing != Existing::TheInput) continue;
      SCOPED_TRACE(c.name);
      for (const std::string& name : files()) {
        if (name != "in.2bp") fs::remove_all(at(name));
      }
      fs::path output = at(c.output);
      fs::create_directories(output.parent_path());
      switch (c.existing) {
        case Existing::OldFile: put(c.output, old); break;
        case Existing::Fifo: ASSERT_EQ(mkfifo(output.c_str(), 0600), 0); break;
        case Existing::LinkToDevice: fs::create_symlink("/dev/null", output); break;
        case Existing::DanglingLink: fs::create_symlink("nowhere", output); break;
        case Existing::TheInput: put(c.output, input); break;
      }
      std::vector<std::string> before = everything();
      Outcome result = run(c.arguments, refusing(file_system, log()));
      EXPECT_EQ(result.status, c.status) << result.err;
      EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
      if (c.status == 0) {
        EXPECT_EQ(get(c.output), expected);
      } else {
        std::error_code error;  // a link replaced by a file has no target
        switch (c.existing) {
          case Existing::OldFile: EXPECT_EQ(get(c.output), old); break;
          case Existing::Fifo: EXPECT_TRUE(fs::is_fifo(fs::symlink_status(output))); break;
          case Existing::LinkToDevice: EXPECT_EQ(fs::read_symlink(output, error), "/dev/null"); break;
          case Existing::DanglingLink: EXPECT_EQ(fs::read_symlink(output, error), "nowhere"); break;
          case Existing::TheInput: EXPECT_EQ(get(c.output), input); break;
        }
      }
      EXPECT_EQ(everything(), before) << "a temporary file was left";
    }
  }
  fs::remove(log());
}

TEST_F(OutputSafetyTest, ATemporaryThatCannotBeClosedOrNamedLeavesNothing) {
  if (!can_refuse_calls()) GTEST_SKIP() << "needs the preloaded library";
  put("in.2bp", encode_2bp(sample_picture()));
  struct Case {
    const char* name;
    const char* refused;
    const char* options;
  };
  const Case cases[] = {
      {"the close fails", "tmpfile,closetemp", ""},
      // After the name was claimed by an empty file, which must go too.
      {"the rename fails", "tmpfile,renameat2,link,renametemp", ""},
      {"the rename fails, replacing", "tmpfile,renametemp", "--force "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(log());
    fs::remove(at("out.bmp"));
    Outcome result = run(std::string("convert ") + c.options + "in.2bp out.bmp", refusing(c.refused, log()));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "ce2bp: out.bmp: cannot write: Input/output error\n");
    EXPECT_EQ(files(), std::vector<std::string>{"in.2bp"});
    EXPECT_NE(slurp(log()), "") << "the call was never refused";
  }
}

// Starts the command and sends it `signal_number` once it is writing its
// temporary output, and waits for it to end.
void interrupted_while_writing(const std::string& command, const fs::path& directory,
                               const std::string& environment, int signal_number) {
  pid_t child = fork();
  if (child == 0) {
    std::string line = "cd '" + directory.string() + "' && exec env " + environment + " " + command +
                       " convert in.2bp out.bmp >/dev/null 2>&1";
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The temporary is a name in the folder, or for an unnamed file only one
  // of the command's descriptors; writing has begun once it holds bytes.
  auto writing = [&] {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory)) {
      if (entry.path().filename() != "in.2bp" && fs::file_size(entry.path(), error) > 0) return true;
    }
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", error)) {
      std::string target = fs::read_symlink(entry.path(), error).string();
      // (Wine holds the folder itself open as the current directory.)
      bool below = target.size() > directory.string().size() + 1 && target.rfind(directory.string() + "/", 0) == 0;
      if (below && target.find("in.2bp") == std::string::npos && fs::file_size(entry.path(), error) > 0 &&
          !error) {
        return true;
      }
    }
    return false;
  };
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!writing() && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(child, &status, WNOHANG) == child) return;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(child, signal_number);
  waitpid(child, &status, 0);
}

// What is at an output's name is looked at again just before the rename: a
// file rewritten while the picture converts, or a FIFO put in its place, is
// kept and said to be, as one that was there from the start would be.
TEST_F(OutputSafetyTest, AnOutputThatChangesWhileItsPictureConvertsIsKept) {
  const char* library = std::getenv("CE2BP_REFUSE_CALLS_LIBRARY");
  if (!can_refuse_calls()) GTEST_SKIP() << "the change is made by a preloaded library";
  put("in.2bp", encode_2bp(sample_picture()));
  struct Case {
    const char* how;
    bool there_before;  // an older out.bmp, which --update would replace
    bool fifo_arrives;  // else a new regular file
    int status;
    const char* said;  // on standard output, or standard error when failing
  };
  const Case cases[] = {
      {"--update", true, false, 0, "kept out.bmp: it changed while in.2bp was converted\nkept 1 existing output\n"},
      {"--update", true, true, 0, "kept out.bmp: it changed while in.2bp was converted\nkept 1 existing output\n"},
      {"--update", false, false, 0, "kept out.bmp: it changed while in.2bp was converted\nkept 1 existing output\n"},
      {"--skip-existing", false, false, 0,
       "kept out.bmp: it appeared while in.2bp was converted\nkept 1 existing output\n"},
      {"--force", true, true, 1, "ce2bp: out.bmp: changed while its input was converted, and is kept\n"},
  };
  const std::vector<uint8_t> arriving = {'n', 'e', 'w'};
  for (const std::string& file_system : file_systems()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(file_system + " " + c.how + (c.there_before ? " over an older file" : "") +
                   (c.fifo_arrives ? ", a FIFO arriving" : ""));
      fs::remove(at("out.bmp"));
      if (c.there_before) {
        put("out.bmp", {'o', 'l', 'd'});
        fs::last_write_time(at("out.bmp"), fs::last_write_time(at("in.2bp")) - std::chrono::hours(1));
      }
      if (c.fifo_arrives) {
        ASSERT_EQ(mkfifo(at("out.bmp.new").c_str(), 0600), 0);
      } else {
        put("out.bmp.new", arriving);
      }
      Outcome result = run(std::string("convert ") + c.how + " in.2bp out.bmp",
                           "LD_PRELOAD='" + std::string(library) + "' CE2BP_SWAP_OUTPUT=out.bmp CE2BP_REFUSE=" +
                               file_system);
      EXPECT_EQ(result.status, c.status) << result.err;
      EXPECT_EQ(c.status == 0 ? result.out : result.err, c.said);
      if (c.fifo_arrives) {
        EXPECT_TRUE(fs::is_fifo(at("out.bmp")));
      } else {
        // Opening a FIFO here would wait for a writer.
        ASSERT_TRUE(fs::is_regular_file(at("out.bmp")));
        EXPECT_EQ(get("out.bmp"), arriving);
      }
      fs::remove(at("out.bmp.new"));
      EXPECT_EQ(files(), (std::vector<std::string>{"in.2bp", "out.bmp"})) << "a temporary was left";
    }
  }
  // Unchanged, the older output is replaced.
  fs::remove(at("out.bmp"));
  put("out.bmp", {'o', 'l', 'd'});
  fs::last_write_time(at("out.bmp"), fs::last_write_time(at("in.2bp")) - std::chrono::hours(1));
  Outcome updated = run("convert --update in.2bp out.bmp");
  EXPECT_EQ(updated.status, 0) << updated.err;
  EXPECT_EQ(updated.out, "in.2bp -> out.bmp\n");
}

TEST_F(OutputSafetyTest, AnInterruptedRunLeavesNothingBehind) {
  put("in.2bp", encode_2bp(patterned(8192, 4096)));  // 16 MiB of 4-bit rows to write
  ASSERT_EQ(run("convert in.2bp out.bmp").status, 0);
  const std::vector<uint8_t> complete = get("out.bmp");
  struct Case {
    const char* name;
    int signal_number;
    std::string file_system;
    bool must_land;  // whether the signal reliably comes before the end
  };
  // Wine hands Ctrl-C to the program's handler only after a write in
  // progress, so a SIGINT may well find the output complete there.
  std::vector<Case> cases = {{"SIGINT", SIGINT, "", !windows_},
                             {"SIGTERM", SIGTERM, "", true},
                             {"SIGKILL", SIGKILL, "", true}};
  if (!windows_) {
    // A named temporary cannot outlive SIGINT or SIGTERM; only an unnamed
    // one can outlive SIGKILL.
    cases.push_back({"SIGINT, named temporary", SIGINT, "tmpfile", true});
    cases.push_back({"SIGTERM, named temporary", SIGTERM, "tmpfile", true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int landed = 0;
    for (int attempt = 0; attempt < 6 && landed < 2; ++attempt) {
      fs::remove(at("out.bmp"));
      interrupted_while_writing(command_, directory_, refusing(c.file_system, log()), c.signal_number);
      // Under Wine the server, not the ended process, closes its handles and
      // so deletes the marked temporary, a moment after the process is gone.
      auto settled = [&] {
        std::vector<std::string> names = files();
        return names.size() == 1 || (names.size() == 2 && names[1] == "out.bmp");
      };
      for (int wait = 0; windows_ && wait < 100 && !settled(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      // Either nothing was made, or the whole picture: never a temporary
      // file, never part of one.
      if (fs::exists(at("out.bmp"))) {
        EXPECT_EQ(files(), (std::vector<std::string>{"in.2bp", "out.bmp"}));
        EXPECT_TRUE(get("out.bmp") == complete) << "a half-written output";
      } else {
        EXPECT_EQ(files(), std::vector<std::string>{"in.2bp"});
        ++landed;
      }
    }
    if (c.must_land) {
      EXPECT_GT(landed, 0) << "the signal never came while the output was being written";
    }
  }
}

// Starts the shell command `line`, has `interrupt` signal it once `started`
// says so (each is given its process), and answers its wait status. With
// `again`, the signal is sent again each `again` until the command ends.
int interrupted_when(const std::string& line, const std::function<bool(pid_t child)>& started,
                     const std::function<void(pid_t child)>& interrupt,
                     std::chrono::seconds again = std::chrono::seconds(0)) {
  pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", (line + " >/dev/null 2>&1").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline && !started(child)) {
    if (waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  interrupt(child);
  auto sent = std::chrono::steady_clock::now();
  // A command that the signal does not end within a minute has hung.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       waitpid(child, &status, WNOHANG) != child;) {
    if (again.count() > 0 && std::chrono::steady_clock::now() - sent > again) {
      interrupt(child);
      sent = std::chrono::steady_clock::now();
    }
    if (std::chrono::steady_clock::now() > end) {
      ADD_FAILURE() << "the command did not end after the signal";
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

int interrupted_when(const std::string& line, const std::function<bool(pid_t child)>& started, int signal_number,
                     std::chrono::seconds again = std::chrono::seconds(0)) {
  return interrupted_when(line, started, [signal_number](pid_t child) { kill(child, signal_number); }, again);
}

TEST_F(OutputSafetyTest, AnInterruptedBatchLeavesNothingBehindAndEndsAsTheSignalDoes) {
  constexpr int kPictures = 48;
  std::string operands = put_numbered(kPictures, [](int i) { return patterned(2048, 1024 + i); });
  ASSERT_EQ(run("convert -o expected" + operands).status, 0);
  struct Case {
    const char* name;
    int signal_number;
    std::string file_system;
    bool force;
  };
  std::vector<Case> cases = {{"SIGINT, replacing", SIGINT, "", true}};
  if (!windows_) {
    cases.push_back({"SIGTERM, replacing", SIGTERM, "", true});
    cases.push_back({"SIGHUP, replacing", SIGHUP, "", true});
    cases.push_back({"SIGINT, named temporaries", SIGINT, "tmpfile", false});
    cases.push_back({"SIGHUP, named temporaries", SIGHUP, "tmpfile", false});
    cases.push_back({"SIGTERM, named temporaries, replacing", SIGTERM, "tmpfile", true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(at("out"));
    fs::create_directories(at("out"));
    if (c.force) {
      for (int i = 0; i < kPictures; ++i) put("out/p" + std::to_string(i) + ".bmp", {'o', 'l', 'd'});
    }
    // Three outputs land; then every job stops in the middle of writing
    // its picture, however fast the machine runs the batch.
    fs::remove(log());
    std::string preload = refusing(c.file_system.empty() ? "held" : c.file_system + ",held", log());
    bool holding = !preload.empty();
    std::string line = "exec env " + preload + " " + command_ + " convert -j 16 -o out" + (c.force ? " --force" : "") +
                       operands;
    auto started = [&](pid_t) {
      size_t complete = 0;
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(at("out"), error)) {
        if (entry.path().extension() == ".bmp" && fs::file_size(entry.path(), error) > 3) ++complete;
      }
      return complete >= 3 && (!holding || notes_of("held") >= 4);
    };
    // ThreadSanitizer's runtime can lose an asynchronous signal outright: a
    // run seen with every job in its held write, the main thread joining
    // them, the command's handler never entered, and left alone the batch
    // ending with status 0 minutes later. A signal sent again is one more
    // interrupt, which the command ends as the first; natively it goes once.
    auto again = sanitized_ ? std::chrono::seconds(5) : std::chrono::seconds(0);
    int status = interrupted_when("cd '" + directory_.string() + "' && " + line, started, c.signal_number, again);
    if (windows_) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 58) << "STATUS_CONTROL_C_EXIT, status " << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << "status " << status;
    }
    // Under Wine the server removes files marked for deletion a moment
    // after the process has gone.
    auto settled = [&] {
      for (const std::string& name : files("out")) {
        if (name.find(".ce2bp-") != std::string::npos) return false;
      }
      return true;
    };
    for (int wait = 0; windows_ && wait < 100 && !settled(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Each output is the old file or the whole new picture; no temporary.
    for (const std::string& name : files("out")) {
      EXPECT_EQ(name.find(".ce2bp-"), std::string::npos) << name;
      std::vector<uint8_t> bytes = get("out/" + name);
      const std::vector<uint8_t> old = {'o', 'l', 'd'};
      EXPECT_TRUE(bytes == get("expected/" + name) || bytes == old) << name;
    }
  }
  // Windows has no SIGPIPE: a closed pipe fails the write. (Under the
  // sanitizers 600 files take long, for what the plain build shows.)
  if (windows_ || sanitized_) return;
  // A reader that stops early ends the run as SIGPIPE does: quietly, with
  // SIGPIPE's status, and with nothing left behind.
  std::string names;
  for (int i = 0; i < 600; ++i) {
    std::string name = "a-name-long-enough-to-fill-the-pipe-soon-" + std::to_string(i) + ".2bp";
    put(name, encode_2bp(patterned(5, 2)));
    names += " " + name;
  }
  for (const std::string& arguments : {"info" + names, "convert --force -j 16 -o piped" + names}) {
    std::string line = "cd '" + directory_.string() + "' && (" + command_ + " " + arguments +
                       " 2>err; echo $? >status) | head -1 >/dev/null";
    ASSERT_EQ(std::system(line.c_str()), 0);
    EXPECT_EQ(slurp(at("status")), "141\n") << arguments.substr(0, 20);
    EXPECT_EQ(slurp(at("err")), "");
    if (fs::exists(at("piped"))) {
      for (const std::string& name : files("piped")) EXPECT_EQ(name.find(".ce2bp-"), std::string::npos) << name;
    }
  }
}

TEST_F(OutputSafetyTest, TwoSignalsAtOnceEndTheRunAsOne) {
  if (windows_) GTEST_SKIP() << "POSIX signals";
  // An emulator runs threads of its own beside the command's.
  if (std::getenv("CE2BP_CLI_EMULATED") != nullptr) GTEST_SKIP() << "threads of the command itself";
  // Every job naming its output, slowly, when a second signal reaches
  // another thread while the first one's handler waits for those namings.
  constexpr int kJobs = 8;
  std::string operands = put_numbered(kJobs, [](int i) { return patterned(300, 200 + i); });
  ASSERT_EQ(run("convert -o expected" + operands).status, 0);
  auto all_naming = [&](pid_t) { return notes_of("slowlinkat") >= static_cast<size_t>(kJobs); };
  // Each signal to a job's own thread, as the system may choose: a
  // handler then runs on each of two threads that are naming an output.
  auto to_two_jobs = [](pid_t child) {
    std::vector<pid_t> jobs;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(child) + "/task")) {
      pid_t thread = std::stoi(task.path().filename().string());
      if (thread != child) jobs.push_back(thread);
    }
    ASSERT_GE(jobs.size(), 2u);
    syscall(SYS_tgkill, child, jobs[0], SIGTERM);
    syscall(SYS_tgkill, child, jobs[1], SIGHUP);
  };
  int status = interrupted_when("cd '" + directory_.string() + "' && exec env " + refusing("slowlinkat", log()) +
                                    " " + command_ + " convert -j " + std::to_string(kJobs) + " -o out" + operands,
                                all_naming, to_two_jobs);
  // The one taken first ends the run.
  EXPECT_TRUE(WIFSIGNALED(status) && (WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGHUP)) << status;
  for (const std::string& name : files("out")) {
    EXPECT_EQ(name.find(".ce2bp-"), std::string::npos) << name;
    EXPECT_EQ(get("out/" + name), get("expected/" + name)) << name;
  }
}

TEST_F(OutputSafetyTest, AnInterruptDuringTheLastJobEndsTheRunAsTheInterrupt) {
  // One picture that takes a while to hash or to make into a PNG: the
  // signal comes while the run's only job is at work, and the run ends with
  // the signal's status, not its own, and says nothing more.
  put("big.2bp", encode_2bp(patterned(8192, 8192)));
  for (const char* arguments : {"info --hash big.2bp", "convert big.2bp big.png"}) {
    SCOPED_TRACE(arguments);
    fs::remove(at("big.png"));
    fs::remove(at("report"));
    // Once the command holds the picture open.
    auto reading = [](pid_t child) {
      std::error_code error;
      for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", error)) {
        if (fs::read_symlink(entry.path(), error).filename() == "big.2bp") return true;
      }
      return false;
    };
    int status = interrupted_when(
        "cd '" + directory_.string() + "' && { exec " + command_ + " " + arguments + " >report; }", reading, SIGINT);
    if (windows_) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 58) << "STATUS_CONTROL_C_EXIT, status " << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    }
    EXPECT_EQ(slurp(at("report")), "");
    EXPECT_FALSE(fs::exists(at("big.png")));
  }
}

TEST_F(OutputSafetyTest, AnInterruptWritesTheLinesOfOutputsInPlace) {
  // One picture takes long; the others are done. The lines of those before
  // it were written or gathered, those after it wait behind it.
  struct Case {
    const char* name;
    int slow;
    const char* errors;
  };
  const Case cases[] = {
      {"lines waiting for the first job, standard error in the same file", 0, "2>&1"},
      {"lines gathered and lines waiting, standard output alone", 3, "2>err"},
  };
  // An output in place is not yet a job done: its line is known a moment
  // later, and a signal in between may lose it. Natively the large picture
  // is held half written and the signal waits for the small jobs' threads
  // to be gone; under Wine it is larger and the signal waits a moment
  // after the last output lands.
  bool holding = can_refuse_calls();
  std::string preload = holding ? "env " + refusing("heldlarge", log()) + " " : "";
  auto threads = [](pid_t child) {
    std::error_code error;
    auto tasks = fs::directory_iterator("/proc/" + std::to_string(child) + "/task", error);
    return error ? 0 : std::distance(fs::begin(tasks), fs::end(tasks));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(at("out"));
    fs::create_directories(at("out"));
    fs::remove(log());
    std::string operands = put_numbered(8, [&](int i) {
      return i != c.slow ? patterned(8, 2 + i) : holding ? patterned(4096, 4096) : patterned(16384, 16384);
    });
    std::string slow = "p" + std::to_string(c.slow) + ".png";
    auto others_in_place = [&] {
      std::vector<std::string> names = files("out");
      return names.size() == 7 && std::find(names.begin(), names.end(), slow) == names.end() &&
             std::none_of(names.begin(), names.end(), [](const std::string& name) { return name[0] == '.'; });
    };
    std::chrono::steady_clock::time_point landed{};
    auto others_done = [&](pid_t child) {
      if (!others_in_place()) return false;
      // The main thread, joining the jobs, and the held job's.
      if (holding) return notes_of("heldlarge") > 0 && threads(child) == 2;
      auto now = std::chrono::steady_clock::now();
      if (landed == std::chrono::steady_clock::time_point{}) landed = now;
      return now - landed > std::chrono::milliseconds(100);
    };
    int status = interrupted_when("cd '" + directory_.string() + "' && { exec " + preload + command_ +
                                      " convert --to png -j 8 -o out" + operands + " >report " + c.errors + "; }",
                                  others_done, SIGINT);
    if (windows_) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 58) << "STATUS_CONTROL_C_EXIT, status " << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    }
    std::string expected;
    for (int i = 0; i < 8; ++i) {
      if (i == c.slow) continue;
      expected += joined("p" + std::to_string(i) + ".2bp -> out/p" + std::to_string(i) + ".png") +
                  (windows_ ? "\r\n" : "\n");
    }
    EXPECT_EQ(slurp(at("report")), expected);
  }
}

TEST_F(OutputSafetyTest, AnInterruptWhileAReaderStallsLosesNoLineBeforeTheLast) {
  // A reader that stops reading (a pager, a slow pipe) leaves the command
  // in a write of its lines to standard output, where the signal finds the
  // very thread that writes them: only the last output's line may be lost.
  if (windows_ || !fs::exists("/proc/self/syscall")) GTEST_SKIP() << "a thread's system call is seen in /proc";
  constexpr int kPictures = 600;
  std::string operands = put_numbered(kPictures, [](int) { return patterned(8, 2); });
  ASSERT_EQ(mkfifo(at("lines").c_str(), 0600), 0);
  int reader = open(at("lines").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_GE(fcntl(reader, F_SETPIPE_SZ, 4096), 0);  // the smallest, filled by a few hundred lines
  auto call_of = [](pid_t child) {
    std::ifstream call("/proc/" + std::to_string(child) + "/syscall");
    std::string text;
    std::getline(call, text);
    return text;
  };
  std::string blocked;
  auto writing_lines = [&](pid_t child) {
    blocked = call_of(child);
    std::istringstream fields(blocked);
    std::string number, descriptor;
    return fields >> number >> descriptor && number == std::to_string(SYS_write) && descriptor == "0x1";
  };
  std::string got;
  auto interrupt_then_read = [&](pid_t child) {
    kill(child, SIGTERM);
    // Read only once the signal has cut that write short and the handler
    // has written or is stuck: a read sooner would let the write through.
    for (int wait = 0; wait < 5000; ++wait) {
      std::string now = call_of(child);
      if (now != blocked && now.rfind("running", 0) != 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fcntl(reader, F_SETFL, 0);
    char buffer[4096];
    for (ssize_t count; (count = read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, count);
  };
  int status = interrupted_when("cd '" + directory_.string() + "' && { exec " + command_ + " convert -j 1 -o out" +
                                    operands + " >lines 2>err; }",
                                writing_lines, interrupt_then_read);
  close(reader);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  std::string expected, last;
  for (int i = 0; i < kPictures; ++i) {
    std::string name = "p" + std::to_string(i);
    if (!fs::exists(at("out/" + name + ".bmp"))) continue;
    last = name + ".2bp -> out/" + name + ".bmp\n";
    expected += last;
  }
  ASSERT_FALSE(expected.empty());
  std::string but_last = expected.substr(0, expected.size() - last.size());
  EXPECT_TRUE(got == expected || got == but_last) << (expected.size() - got.size()) << " bytes of lines missing";
}

TEST_F(OutputSafetyTest, ASignalIgnoredWhenTheRunStartsStaysIgnored) {
  if (windows_) GTEST_SKIP() << "POSIX signal dispositions";
  std::string operands = put_numbered(24, [](int) { return patterned(2048, 512); });
  // As nohup and a script's background jobs start it.
  auto started = [&](pid_t) { return fs::exists(at("out")) && !files("out").empty(); };
  int status = interrupted_when("cd '" + directory_.string() + "' && trap '' INT HUP; exec " + command_ +
                                    " convert -j 4 -o out" + operands,
                                started, SIGINT);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(files("out").size(), 24u);
}

TEST_F(OutputSafetyTest, NotEnoughMemoryFailsThatFileAndTheBatchGoesOn) {
  // 131072 x 32767: a 1 GiB scratch block and a bits block just under 2 GiB,
  // which a 32-bit Windows process cannot hold and the limit below refuses.
  TestPicture huge = patterned(4, 1);
  std::vector<uint8_t> bytes = encode_2bp(huge);
  put_u32(bytes, 18, 131072);
  put_u32(bytes, 22, 32767);
  put("huge.2bp", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 70));
  fs::resize_file(at("huge.2bp"), 70 + uint64_t{32768} * 32767);  // sparse
  put("good.2bp", encode_2bp(sample_picture()));
  fs::create_directory(at("out"));
  std::string limit;
  if (sanitized_) {
    limit = "ASAN_OPTIONS=$ASAN_OPTIONS:allocator_may_return_null=1:max_allocation_size_mb=768";
  } else if (!windows_) {
    limit = "ulimit -v 800000;";
  }
  Outcome result = run("convert huge.2bp good.2bp -o out", limit);
  EXPECT_EQ(result.status, 1);
  // (AddressSanitizer may add a warning of its own.)
  EXPECT_NE(result.err.find("ce2bp: huge.2bp: not enough memory\n"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("good.2bp"), std::string::npos) << result.err;
  EXPECT_EQ(files("out"), std::vector<std::string>{"good.bmp"});
  // info decodes nothing, so the same limit does not stand in its way.
  Outcome info = run("info huge.2bp", limit);
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("huge.2bp: 2-bit bitmap, 131072 x 32767"), std::string::npos) << info.out;
}

TEST_F(OutputSafetyTest, AJobShortOfMemoryBesideOthersIsTriedAgainAlone) {
  if (!can_refuse_calls()) GTEST_SKIP() << "needs the preloaded library";
  // A sanitizer's allocator answers the calls that the preload would fail.
  if (sanitized_) GTEST_SKIP() << "the system's own allocator";
  // Pixels that compress badly, so that even the PNG fills the 64 KiB that
  // an output's buffer grows to.
  std::string operands = put_numbered(4, [](int i) {
    TestPicture picture = patterned(2048, 2048 + i);
    uint32_t state = 1;
    for (uint8_t& pixel : picture.pixels) pixel = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 30);
    return picture;
  });
  struct Case {
    const char* name;
    const char* refused;
    const char* format;
  };
  const Case cases[] = {
      {"the plug-in's blocks", "short", "bmp"},
      {"the buffer of the PNG written", "newshort", "png"},
  };
  // A C++ runtime linked into the command keeps its operator new to itself.
  bool own_runtime = std::getenv("CE2BP_CLI_RUNTIME_LINKED_IN") != nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (own_runtime && std::string(c.refused) == "newshort") continue;
    fs::remove_all(at("out"));
    fs::remove_all(at("expected"));
    fs::remove(log());
    ASSERT_EQ(run(std::string("convert --to ") + c.format + " -o expected" + operands).status, 0);
    Outcome result = run(std::string("convert -j 4 --to ") + c.format + " -o out" + operands, refusing(c.refused, log()));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(slurp(log()), std::string(c.refused) + "\n") << "the memory never ran short";
    for (const std::string& name : files("expected")) EXPECT_EQ(get("out/" + name), get("expected/" + name)) << name;
  }
}

TEST_F(OutputSafetyTest, WindowsOutputNamesNeedNoCodePage) {
  if (!windows_) GTEST_SKIP() << "native names are bytes";
  put("in.2bp", encode_2bp(sample_picture()));
  // CJK characters have no place in a Western code page; outputs are made
  // with the UTF-16 file calls, inputs go to the plug-in in the code page.
  Outcome written = run("convert in.2bp '\xE6\x97\xA5\xE6\x9C\xAC.bmp'");
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(files(), (std::vector<std::string>{"in.2bp", "\xE6\x97\xA5\xE6\x9C\xAC.bmp"}));
  fs::rename(at("in.2bp"), at("\xE6\x97\xA5.2bp"));
  Outcome refused = run("convert '\xE6\x97\xA5.2bp' out.bmp");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("outside the system code page"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace ce2bp::test
