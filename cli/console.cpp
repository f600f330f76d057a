/*
 * Keeps the output of parallel jobs whole: a message takes the mutex, wipes the progress line and
 * then writes, and the next redraw brings that line back. draw and clear take no lock themselves,
 * so their callers must hold mutex_. start_progress comes before the jobs, job_done after each and
 * finish_progress at the end.
 */
#include "cli/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/interrupt_cleanup.h"
#include "cli/printable.h"
#include "cli/standard_streams.h"
#include "cli/system.h"

namespace ce2bp::cli {

namespace {

// Fewer files than this finish before a progress line would help.
constexpr size_t kFewFiles = 8;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

// An unset TERM counts as a terminal that takes escapes.
bool terminal_takes_escapes() {
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

void Console::line(const std::string& text) {
  if (quiet_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  clear();
  print_standard_output(printable(text) + "\n");
  // The progress line is on standard error; a terminal shows both streams
  // in one window, so standard output is flushed before it is drawn again.
  if (progress_) std::fflush(stdout);
}

int Console::failure(const std::string& file, const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  clear();
  std::fprintf(stderr, "ce2bp: %s: %s\n", printable(file).c_str(), printable(what).c_str());
  return 1;
}

void Console::start_progress(size_t total) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Eight files get no progress line, nine do.
  progress_ = total > kFewFiles && is_terminal(StandardStream::Error) && terminal_takes_escapes();
  total_ = total;
  started_ = std::chrono::steady_clock::now();
}

void Console::job_done(bool converted) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++(converted ? converted_ : failed_);
  auto now = std::chrono::steady_clock::now();
  // The last job draws whatever the time since the last redraw, so the final counts are shown.
  if (progress_ && (now - last_draw_ >= kRedrawEvery || converted_ + failed_ == total_)) draw(now);
}

void Console::finish_progress() {
  std::lock_guard<std::mutex> lock(mutex_);
  clear();
  progress_ = false;
}

void Console::draw(std::chrono::steady_clock::time_point now) {
  double seconds = std::chrono::duration<double>(now - started_).count();
  size_t done = converted_ + failed_;
  double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  // Noted before the line is written and withdrawn in clear only after the wipe is flushed, so the
  // note covers all the time the line may be on screen.
  note_progress_line_shown(true);
  std::fprintf(stderr, "\r%zu/%zu files: %zu converted, %zu failed, %.0f files/s\033[K", done, total_, converted_,
               failed_, rate);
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
