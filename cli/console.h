// What the command says while several jobs run at once: each line whole and
// shown visibly whatever bytes its names hold, never interleaved with
// another, and on a terminal a progress line on standard error, redrawn in
// place beneath them and cleared at the end.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace ce2bp::cli {

class Console {
 public:
  // `quiet` drops the lines for standard output: it carries a picture.
  explicit Console(bool quiet) : quiet_(quiet) {}

  // A line for standard output.
  void line(const std::string& text);
  // "ce2bp: FILE: WHAT" on standard error; answers 1, the failure status.
  int failure(const std::string& file, const std::string& what);

  // Shows progress for `total` jobs when standard error is a terminal and
  // the run is long enough to want it.
  void start_progress(size_t total);
  void job_done(bool converted);
  void finish_progress();

 private:
  void draw(std::chrono::steady_clock::time_point now);
  void clear();

  std::mutex mutex_;
  bool quiet_;
  bool progress_ = false;
  bool drawn_ = false;
  size_t total_ = 0, converted_ = 0, failed_ = 0;
  std::chrono::steady_clock::time_point started_, last_draw_;
};

// Whether the terminal takes escape sequences: TERM=dumb says it does not.
bool terminal_takes_escapes();

}  // namespace ce2bp::cli
