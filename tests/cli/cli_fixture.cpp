/*
 * Builds shell command lines around the command named by the environment, runs them, and hands
 * back the exit status with the text they produced. SetUp() makes a scratch directory that
 * TearDown() deletes; in between, put() fills it, run() or run_in_terminal() works inside it, and
 * get() and files() look at what is there afterwards. The free functions prepare pictures and
 * shell prefixes for those calls, or have Pillow read a file through a short Python script as a
 * second opinion.
 */
#include "tests/cli/cli_fixture.h"

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/temp_file.h"

namespace ce2bp::test {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty string; run() relies on this when standard output
// went elsewhere and its usual file was not created.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CliTest::SetUp() {
  const char* command = std::getenv("CE2BP_CLI");
  ASSERT_NE(command, nullptr) << "CE2BP_CLI is not set";
  command_ = command;
  windows_ = std::getenv("CE2BP_CLI_WINDOWS") != nullptr;
  sanitized_ = std::getenv("CE2BP_CLI_SANITIZED") != nullptr;
  limits_apply_ = !windows_ && !sanitized_ && std::getenv("CE2BP_CLI_EMULATED") == nullptr;
  // The process number keeps test processes running side by side apart, and the test name
  // separates the tests within one process.
  directory_ = fs::temp_directory_path() /
               ("ce2bp-cli-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(directory_);
  fs::create_directories(directory_);
}

void CliTest::TearDown() { fs::remove_all(directory_); }

// Swaps command_ for the length of one run() and puts it back. windows_ stays as it was, so
// carriage returns are stripped from this output too.
Outcome CliTest::run_native(const std::string& arguments) {
  std::string own = command_;
  command_ = std::getenv("CE2BP_CLI_NATIVE");
  Outcome outcome = run(arguments);
  command_ = own;
  return outcome;
}

Outcome CliTest::run(const std::string& arguments, const std::string& setup,
                     const std::string& standard_output, const std::string& last) {
  // The two capture files sit beside the scratch directory, not in it, so neither the command nor
  // files() meets them there.
  fs::path out = directory_.string() + ".out";
  fs::path err = directory_.string() + ".err";
  // The cd comes first, so relative operands and a relative `standard_output` are resolved in the
  // scratch directory. The shell applies redirections from left to right, which lets `last`
  // override the ones before it.
  std::string line = "cd '" + directory_.string() + "' && " + setup + " " + command_ + " " +
                     arguments + " >'" + (standard_output.empty() ? out.string() : standard_output) +
                     "' 2>'" + err.string() + "' " + last;
  int status = std::system(line.c_str());
  Outcome result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  fs::remove(out);
  fs::remove(err);
  if (windows_) {  // Windows text streams end lines with CR LF
    for (std::string* text : {&result.out, &result.err}) {
      text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
    }
  }
  return result;
}

// With no `setup`, exec replaces the shell by the command, so waitpid() sees the command's own end
// and a signal gives -1. Carriage returns that the terminal adds to line ends stay in the text.
Outcome CliTest::run_in_terminal(const std::string& arguments, int columns, const std::string& setup) {
  std::string line = "cd '" + directory_.string() + "' && " + (setup.empty() ? "exec" : setup) + " " + command_ +
                     " " + arguments;
  struct winsize size = {};
  size.ws_row = 50;
  size.ws_col = static_cast<unsigned short>(columns);
  int terminal = -1;
  pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    // Reached when the shell could not be started. _exit() leaves the parent's exit handlers and
    // copied output buffers alone.
    _exit(127);
  }
  Outcome result{-1, std::string(), std::string()};
  if (child < 0) return result;
  char buffer[65536];
  // The terminal's end reports EIO once the command and its children have
  // closed it.
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) result.out.append(buffer, static_cast<size_t>(got));
  close(terminal);
  int status = 0;
  // Waiting comes after the reading loop: a child that had filled the terminal's buffer would
  // block in its write and not end.
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void CliTest::put(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(directory_ / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string CliTest::put_numbered(int count, const std::function<TestPicture(int index)>& picture) {
  std::string operands;
  for (int i = 0; i < count; ++i) {
    put("p" + std::to_string(i) + ".2bp", encode_2bp(picture(i)));
    operands += " p" + std::to_string(i) + ".2bp";
  }
  return operands;
}

std::vector<uint8_t> CliTest::get(const std::string& name) {
  return read_file((directory_ / name).string());
}

std::vector<std::string> CliTest::files(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory_ / folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no set order. The sort compares characters, so p10.bmp comes before
  // p2.bmp.
  std::sort(names.begin(), names.end());
  return names;
}

std::string CliTest::joined(std::string text) const {
  if (windows_) std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

bool CliTest::can_refuse_calls() const {
  return !windows_ && std::getenv("CE2BP_REFUSE_CALLS_LIBRARY") != nullptr;
}

// The result fits the `setup` argument of run(): assignments in front of a command reach that
// command's environment only. `refused` goes in unquoted and so has to be a single shell word.
std::string refusing(const std::string& refused, const fs::path& log) {
  const char* library = std::getenv("CE2BP_REFUSE_CALLS_LIBRARY");
  if (library == nullptr || refused.empty()) return "";
  // AddressSanitizer wants to be first in the list of libraries; this one
  // defines nothing that it intercepts.
  return "ASAN_OPTIONS=$ASAN_OPTIONS:verify_asan_link_order=0 LD_PRELOAD='" + std::string(library) +
         "' CE2BP_REFUSE=" + refused + " CE2BP_REFUSED_LOG='" + log.string() + "'";
}

TestPicture sample_picture() {
  TestPicture picture = patterned(37, 5);
  picture.palette = {0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  return picture;
}

// With a height of 5, top row 0 is stored row 4; with -5 it is stored row 0. `top` must be below
// the number of rows, or the unsigned subtraction wraps.
uint32_t stored_row(const TestPicture& picture, uint32_t top) {
  return picture.height > 0 ? rows_of(picture) - 1 - top : top;
}

ForeignRead read_with_pillow(const fs::path& path) {
  // Debian's own Python, which has python3-pil. Pillow prints the mode and size, the palette and every index, top row
  // first; anything it refuses comes back as its error.
  const char* script =
      "import sys\n"
      "from PIL import Image\n"
      "try:\n"
      "    im = Image.open(sys.argv[1]); im.load()\n"
      "except Exception as e:\n"
      "    print('error', e); sys.exit(0)\n"
      "print(im.mode, im.size[0], im.size[1])\n"
      "print(' '.join(map(str, (im.getpalette() or [])[:12])))\n"
      "print(' '.join(map(str, im.getdata())))\n";
  fs::path script_path = path.string() + ".py";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(script_path) << script;
  std::string line = "/usr/bin/python3 '" + script_path.string() + "' '" + path.string() + "'";
  ForeignRead read;
  FILE* pipe = popen(line.c_str(), "r");
  std::string text;
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  pclose(pipe);
  fs::remove(script_path);
  std::istringstream lines(text);
  std::string first, palette, indexes;
  std::getline(lines, first);
  // An empty first line means that Python did not start or died before printing.
  if (first.rfind("error", 0) == 0 || first.empty()) {
    read.error = first.empty() ? "no answer from Pillow" : first;
    return read;
  }
  std::istringstream(first) >> read.mode >> read.width >> read.height;
  std::getline(lines, palette);
  std::getline(lines, indexes);
  std::istringstream palette_values(palette);
  // Extracting into an int parses a number; a uint8_t would take a single character.
  for (int value; palette_values >> value;) read.palette.push_back(static_cast<uint8_t>(value));
  std::istringstream index_values(indexes);
  for (int value; index_values >> value;) read.indexes.push_back(static_cast<uint8_t>(value));
  return read;
}

}  // namespace ce2bp::test
