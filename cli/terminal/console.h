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

// How much a command says besides its errors.
enum class Verbosity {
  Quiet,    // errors only
  Normal,   // also what was done, and the counts at the end
  Verbose,  // also each file left alone, and why
};

class Console {
 public:
  // With `picture_on_standard_output` nothing else goes there: it carries
  // the picture.
  explicit Console(Verbosity verbosity = Verbosity::Normal, bool picture_on_standard_output = false);

  // A line on standard output that says what was done, or counts it.
  void line(const std::string& text);
  // The lines so far, out now: before a wait of unknown length.
  void flush();
  // A line on standard output about a file left alone, for --verbose.
  void detail(const std::string& text);
  // "ce2bp: FILE: WHAT" on standard error; answers 1, the failure status.
  int failure(const std::string& file, const std::string& what);
  // "ce2bp: TEXT" on standard error: a remark that is no failure.
  void note(const std::string& text);

  // Shows progress for `total` jobs when standard error is a terminal and
  // the run is long enough to want it.
  void start_progress(size_t total);
  enum class JobEnd { Converted, Kept, Failed };
  void job_done(JobEnd end);
  void finish_progress();
  // How many jobs ended so, counted whether or not progress is shown.
  size_t jobs_ended(JobEnd end);

 private:
  void draw(std::chrono::steady_clock::time_point now);
  void clear();
  void print(const std::string& text);

  std::mutex mutex_;
  Verbosity verbosity_;
  // Standard output is buffered; each line is sent at once where a person
  // reads it or where standard error's lines go too.
  bool flush_each_line_;
  bool progress_ = false;
  bool drawn_ = false;
  size_t total_ = 0, converted_ = 0, kept_ = 0, failed_ = 0;
  std::chrono::steady_clock::time_point started_, last_draw_;
};

}  // namespace ce2bp::cli
