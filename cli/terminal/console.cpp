#include "cli/terminal/console.h"

#include <cstdint>
#include <cstdio>

#include "cli/system/held_lines.h"
#include "cli/system/interrupt_cleanup.h"
#include "cli/system/standard_streams.h"
#include "cli/system/system.h"
#include "cli/terminal/printable.h"

namespace ce2bp::cli {

namespace {

// Fewer files than this finish before a progress line would help.
constexpr size_t kFewFiles = 8;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr size_t kNoJob = SIZE_MAX;
thread_local size_t t_job = kNoJob;

}  // namespace

Console::Console(Verbosity verbosity, bool picture_on_standard_output)
    : verbosity_(picture_on_standard_output ? Verbosity::Quiet : verbosity),
      flush_each_line_(is_terminal(StandardStream::Output) || output_and_error_share_a_file()),
      gather_lines_(!flush_each_line_ && output_is_a_disk_file()) {}

void Console::line(const std::string& text) {
  if (verbosity_ != Verbosity::Quiet) print(text);
}

void Console::flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  // This job's lines so far go out now when no job before it is running:
  // a picture on standard input has its line out before the rest of the
  // stream is read, which may never end.
  if (t_job != kNoJob && t_job == next_job_ && !job_lines_[t_job].empty()) {
    Reporting reporting;
    if (reporting.allowed()) write_held(job_lines_[t_job]);
    std::string().swap(job_lines_[t_job]);
  }
  flush_standard_output();
}

void Console::detail(const std::string& text) {
  if (verbosity_ == Verbosity::Verbose) print(text);
}

void Console::print(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (held('1', printable(text))) return;
  clear();
  print_standard_output(printable(text) + "\n");
  // The progress line is on standard error; a terminal shows both streams
  // in one window, so standard output is flushed before it is drawn again.
  if (progress_ || flush_each_line_) std::fflush(stdout);
}

void Console::raw(const std::string& text, bool at_once) {
  std::lock_guard<std::mutex> lock(mutex_);
  clear();
  print_standard_output(text);
  if (at_once || progress_ || flush_each_line_) std::fflush(stdout);
}

int Console::failure(const std::string& file, const std::string& what) {
  // A run that an interrupt is ending says nothing of the jobs it cuts
  // short ("cannot write: interrupted"): the interrupt is what happened.
  if (interrupt_begun()) return 1;
  std::lock_guard<std::mutex> lock(mutex_);
  if (held('2', "ce2bp: " + printable(file) + ": " + printable(what))) return 1;
  clear();
  std::fprintf(stderr, "ce2bp: %s: %s\n", printable(file).c_str(), printable(what).c_str());
  std::fflush(stderr);
  return 1;
}

void Console::note(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  clear();
  std::fprintf(stderr, "ce2bp: %s\n", printable(text).c_str());
  std::fflush(stderr);
}

void Console::keep_job_order(size_t jobs) {
  std::lock_guard<std::mutex> lock(mutex_);
  reserve_held_lines(jobs);
  ordered_ = true;
  job_lines_.assign(jobs, std::string());
  job_done_.assign(jobs, false);
}

void Console::begin_job(size_t index) { t_job = ordered_ ? index : kNoJob; }

void Console::leave_job() { t_job = kNoJob; }

bool Console::held(char stream, const std::string& line) {
  if (t_job == kNoJob) return false;
  job_lines_[t_job] += stream + line + "\n";
  return true;
}

void Console::end_job(size_t index) {
  t_job = kNoJob;
  if (!ordered_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  job_done_[index] = true;
  // Held where the interrupt handler finds them until they are written.
  hold_lines(index, job_lines_[index]);
  std::string().swap(job_lines_[index]);
  if (index != next_job_) return;
  Reporting reporting;
  if (!reporting.allowed()) return;
  for (; next_job_ < job_done_.size() && job_done_[next_job_]; ++next_job_) write_held(take_held_lines(next_job_));
}

void Console::write_held(const std::string& tagged) {
  if (tagged.empty()) return;
  clear();
  // Into a file of its own, whole lines are gathered, which an interrupt
  // writes before the lines held after them; anywhere else each line goes
  // out as it comes.
  for (size_t at = 0; at < tagged.size();) {
    size_t end = tagged.find('\n', at);
    std::string line = tagged.substr(at + 1, end + 1 - (at + 1));
    if (tagged[at] == '1' && gather_lines_) {
      gather_standard_output_lines(line);
    } else if (tagged[at] == '1') {
      write_standard_output_at_once(line);
    } else {
      std::fputs(line.c_str(), stderr);
      std::fflush(stderr);
    }
    at = end + 1;
  }
}

void Console::start_progress(size_t total, const char* done) {
  std::lock_guard<std::mutex> lock(mutex_);
  done_word_ = done;
  progress_ = total > kFewFiles && is_terminal(StandardStream::Error) && enable_escapes(StandardStream::Error);
  total_ = total;
  started_ = std::chrono::steady_clock::now();
}

void Console::job_done(JobEnd end) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++(end == JobEnd::Converted ? converted_ : end == JobEnd::Kept ? kept_ : failed_);
  auto now = std::chrono::steady_clock::now();
  if (progress_ && (now - last_draw_ >= kRedrawEvery || converted_ + kept_ + failed_ == total_)) draw(now);
}

size_t Console::jobs_ended(JobEnd end) {
  std::lock_guard<std::mutex> lock(mutex_);
  return end == JobEnd::Converted ? converted_ : end == JobEnd::Kept ? kept_ : failed_;
}

void Console::finish_progress() {
  std::lock_guard<std::mutex> lock(mutex_);
  clear();
  progress_ = false;
}

void Console::draw(std::chrono::steady_clock::time_point now) {
  // The jobs an interrupt cuts short would show as failed.
  if (interrupt_begun()) return;
  double seconds = std::chrono::duration<double>(now - started_).count();
  size_t done = converted_ + kept_ + failed_;
  double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  note_progress_line_shown(true);
  std::string kept = kept_ > 0 ? ", " + std::to_string(kept_) + " kept" : "";
  std::fprintf(stderr, "\r%zu/%zu files: %zu %s%s, %zu failed, %.0f files/s\033[K", done, total_, converted_,
               done_word_, kept.c_str(), failed_, rate);
  std::fflush(stderr);
  drawn_ = true;
  last_draw_ = now;
}

void Console::clear() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
  note_progress_line_shown(false);
}

}  // namespace ce2bp::cli
