#include "cli/terminal/console.h"

#include <cstdio>

#include "cli/system/interrupt_cleanup.h"
#include "cli/system/standard_streams.h"
#include "cli/system/system.h"
#include "cli/terminal/printable.h"

namespace ce2bp::cli {

namespace {

// Fewer files than this finish before a progress line would help.
constexpr size_t kFewFiles = 8;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

Console::Console(Verbosity verbosity, bool picture_on_standard_output)
    : verbosity_(picture_on_standard_output ? Verbosity::Quiet : verbosity),
      flush_each_line_(is_terminal(StandardStream::Output) || output_and_error_share_a_file()) {}

void Console::line(const std::string& text) {
  if (verbosity_ != Verbosity::Quiet) print(text);
}

void Console::flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::fflush(stdout);
}

void Console::detail(const std::string& text) {
  if (verbosity_ == Verbosity::Verbose) print(text);
}

void Console::print(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  clear();
  print_standard_output(printable(text) + "\n");
  // The progress line is on standard error; a terminal shows both streams
  // in one window, so standard output is flushed before it is drawn again.
  if (progress_ || flush_each_line_) std::fflush(stdout);
}

int Console::failure(const std::string& file, const std::string& what) {
  // A run that an interrupt is ending says nothing of the jobs it cuts
  // short ("cannot write: interrupted"): the interrupt is what happened.
  if (interrupt_begun()) return 1;
  std::lock_guard<std::mutex> lock(mutex_);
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

void Console::start_progress(size_t total) {
  std::lock_guard<std::mutex> lock(mutex_);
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
  std::fprintf(stderr, "\r%zu/%zu files: %zu converted%s, %zu failed, %.0f files/s\033[K", done, total_, converted_,
               kept.c_str(), failed_, rate);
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
