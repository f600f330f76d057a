// What the command says while several jobs run at once: each line whole and
// shown visibly whatever bytes its names hold, never interleaved with
// another, and on a terminal a progress line on standard error, redrawn in
// place beneath them and cleared at the end.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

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
  // Text as it is (JSON, escaped already) on standard output, at once
  // when `at_once` is set.
  void raw(const std::string& text, bool at_once);
  // "ce2bp: FILE: WHAT" on standard error; answers 1, the failure status.
  int failure(const std::string& file, const std::string& what);
  // "ce2bp: TEXT" on standard error: a remark that is no failure.
  void note(const std::string& text);

  // From now on the lines that a job's thread prints between begin_job()
  // and end_job() go out in the order of the jobs, each once it and every
  // job before it are done, however the jobs finish; lines printed outside
  // a job go out at once.
  void keep_job_order(size_t jobs);
  void begin_job(size_t index);
  void end_job(size_t index);
  // The job will be run again (it ran short beside others): what it said
  // stays, and it is not done.
  void leave_job();

  // Shows progress for `total` jobs when standard error is a terminal and
  // the run is long enough to want it; `done` says what a job that did not
  // fail has done ("converted").
  void start_progress(size_t total, const char* done = "converted");
  enum class JobEnd { Converted, Kept, Failed };
  void job_done(JobEnd end);
  void finish_progress();
  // How many jobs ended so, counted whether or not progress is shown.
  size_t jobs_ended(JobEnd end);

 private:
  void draw(std::chrono::steady_clock::time_point now);
  void clear();
  void print(const std::string& text);
  // Whether the line is held for the job this thread runs.
  bool held(char stream, const std::string& line);
  void write_held(const std::string& tagged);

  std::mutex mutex_;
  Verbosity verbosity_;
  // Standard output is buffered; each line is sent at once where a person
  // reads it or where standard error's lines go too.
  bool flush_each_line_;
  // Jobs' lines are gathered only into a file on a disk, which the sending
  // thread cannot wait on: a write to a reader that stopped reading would
  // hold up to 4 KiB of them, which an interrupt on that thread would lose.
  bool gather_lines_;
  bool progress_ = false;
  bool drawn_ = false;
  const char* done_word_ = "converted";
  bool ordered_ = false;
  std::vector<std::string> job_lines_;
  std::vector<bool> job_done_;
  size_t next_job_ = 0;  // the first job not yet written out
  size_t total_ = 0, converted_ = 0, kept_ = 0, failed_ = 0;
  std::chrono::steady_clock::time_point started_, last_draw_;
};

}  // namespace ce2bp::cli
