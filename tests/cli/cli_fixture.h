// Runs the ce2bp command as a user would, in a scratch directory, and
// gathers what it writes, says and answers. CE2BP_CLI holds the command:
// the native program, or the Windows one behind the Wine launcher (then
// CE2BP_CLI_WINDOWS is set). CE2BP_CLI_SANITIZED says the native program
// runs under a sanitizer, which a virtual-memory limit would stop, and
// CE2BP_CLI_EMULATED that it runs under qemu.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/bitmap_writer.h"

namespace ce2bp::test {

struct Outcome {
  int status;  // exit status, or -1 when a signal ended the command
  std::string out;
  std::string err;
};

// The file as text.
std::string slurp(const std::filesystem::path& path);

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the command in the scratch directory with `arguments`; `setup` is
  // shell text put before it, such as "ulimit -f 8;" or "VAR=x". Standard
  // output goes to `standard_output` when one is named (it is then not
  // gathered). `last` comes after the redirections that gather the output,
  // such as "2>&-" to close standard error.
  Outcome run(const std::string& arguments, const std::string& setup = "",
              const std::string& standard_output = "", const std::string& last = "");

  // Runs the other build's command (CE2BP_CLI_NATIVE, set where the Windows
  // program is tested), as run() runs this one.
  Outcome run_native(const std::string& arguments);

  // Runs the command with standard input, output and error on one
  // pseudo-terminal `columns` wide; `out` holds all it printed. `setup`
  // takes the place of the shell's exec, such as "timeout --foreground 20".
  Outcome run_in_terminal(const std::string& arguments, int columns = 100,
                          const std::string& setup = "");

  void put(const std::string& name, const std::vector<uint8_t>& bytes);
  // Puts p0.2bp, p1.2bp, ... holding `picture(0)`, `picture(1)`, ... and
  // answers their names as operands (" p0.2bp p1.2bp ...").
  std::string put_numbered(int count, const std::function<TestPicture(int index)>& picture);
  std::vector<uint8_t> get(const std::string& name);
  // The names in `folder` (the scratch directory itself by default), sorted.
  std::vector<std::string> files(const std::string& folder = ".");
  std::filesystem::path at(const std::string& name) const { return directory_ / name; }
  // `text` with the separators the command puts between the names it joins
  // itself: '\\' on Windows.
  std::string joined(std::string text) const;
  // Whether refusing() can run the command on a file system that lacks
  // calls: the native command, with the preloaded library at hand.
  bool can_refuse_calls() const;

  std::string command_;
  bool windows_ = false;
  bool sanitized_ = false;
  // Tight limits (ulimit -v) can be put on the command itself: not on the
  // Windows one, not under a sanitizer's shadow memory, and not under an
  // emulator, which wants room of its own for the code it translates.
  bool limits_apply_ = false;
  std::filesystem::path directory_;
};

// Shell text that runs the native command on a file system lacking the
// calls in `refused` (see refuse_calls.cpp), noting refusals in `log`;
// empty where the preloaded library is not at hand.
std::string refusing(const std::string& refused, const std::filesystem::path& log);

// A 37 x 5 picture in black, red, blue and white.
TestPicture sample_picture();

// What a BMP reader that is not the project's own (Pillow) makes of a file.
struct ForeignRead {
  std::string error;   // empty when it read the file
  std::string mode;    // "P" for a paletted picture
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> palette;  // red, green, blue of each entry
  std::vector<uint8_t> indexes;  // top row first, one per pixel
};
ForeignRead read_with_pillow(const std::filesystem::path& path);

// The stored row `top` rows from the top of the picture as it is shown.
uint32_t stored_row(const TestPicture& picture, uint32_t top);

}  // namespace ce2bp::test
