#include "cli/system/held_lines.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace ce2bp::cli {

namespace {

// One slot a job, which threads fill and empty with atomic exchanges, so
// that the handler can take each text without a lock.
std::atomic<std::atomic<char*>*> g_held{nullptr};
std::atomic<size_t> g_held_count{0};

}  // namespace

void reserve_held_lines(size_t jobs) {
  // A run of several batches (a drop of files and folders) holds lines of
  // one at a time; a larger batch gets new slots, and the handler never
  // sees more slots than the ones it reads.
  if (jobs <= g_held_count) return;
  g_held_count = 0;
  g_held = new std::atomic<char*>[jobs]();
  g_held_count = jobs;
}

void hold_lines(size_t job, const std::string& tagged) {
  if (job >= g_held_count || tagged.empty()) return;
  free(g_held.load()[job].exchange(strdup(tagged.c_str())));
}

std::string take_held_lines(size_t job) {
  if (job >= g_held_count) return std::string();
  char* text = g_held.load()[job].exchange(nullptr);
  std::string taken = text != nullptr ? text : "";
  free(text);
  return taken;
}

void write_held_lines(void (*write)(int stream, const char* text, size_t count)) {
  size_t count = g_held_count.load();
  for (size_t job = 0; job < count; ++job) {
    // Never freed: the process ends right after.
    const char* text = g_held.load()[job].exchange(nullptr);
    for (const char* line = text; line != nullptr && *line != '\0';) {
      const char* end = std::strchr(line, '\n');
      if (end == nullptr) break;
      write(*line == '2' ? 2 : 1, line + 1, static_cast<size_t>(end - line - 1));
      line = end + 1;
    }
  }
}

}  // namespace ce2bp::cli
