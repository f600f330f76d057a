#include "cli/console.h"

#include <cstdio>

#include "cli/system.h"

namespace ce2bp::cli {

namespace {

// Fewer files than this finish before a progress line would help.
constexpr size_t kFewFiles = 8;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

void Console::line(const std::string& text) {
  if (quiet_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  clear();
  std::fprintf(stdout, "%s\n", text.c_str());
  // The progress line is on standard error; a terminal shows both streams
  // in one window, so standard output is flushed before it is drawn again.
  if (progress_) std::fflush(stdout);
}

int Console::failure(const std::string& file, const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  clear();
  std::fprintf(stderr, "ce2bp: %s: %s\n", file.c_str(), what.c_str());
  return 1;
}

void Console::start_progress(size_t total) {
  std::lock_guard<std::mutex> lock(mutex_);
  progress_ = total > kFewFiles && is_terminal(2);
  total_ = total;
  started_ = std::chrono::steady_clock::now();
}

void Console::job_done(bool failed) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++done_;
  failed_ += failed ? 1 : 0;
  auto now = std::chrono::steady_clock::now();
  if (progress_ && (now - last_draw_ >= kRedrawEvery || done_ == total_)) draw(now);
}

void Console::finish_progress() {
  std::lock_guard<std::mutex> lock(mutex_);
  clear();
  progress_ = false;
}

void Console::draw(std::chrono::steady_clock::time_point now) {
  double seconds = std::chrono::duration<double>(now - started_).count();
  double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
  std::fprintf(stderr, "\r%zu/%zu converted, %zu failed, %.0f files/s\033[K", done_, total_, failed_,
               rate);
  std::fflush(stderr);
  drawn_ = true;
  last_draw_ = now;
}

void Console::clear() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
  // Drawn again at the next job, beneath whatever line comes now.
  last_draw_ = {};
}

}  // namespace ce2bp::cli
