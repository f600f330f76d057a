#include "cli/commands/info_command.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "cli/batch/folder_walk.h"
#include "cli/batch/job_pool.h"
#include "cli/batch/memory_budget.h"
#include "cli/batch/skipped_files.h"
#include "cli/commands/file_examination.h"
#include "cli/system/paths.h"
#include "cli/system/sha256.h"
#include "cli/system/standard_streams.h"
#include "cli/system/system.h"
#include "cli/terminal/console.h"

namespace ce2bp::cli {

namespace {

struct Item {
  std::string path;
  bool walked;  // found in a folder: not listed unless it is a 2bp
};

// The reports go out in the order of the files, each once it and all those
// before it are done, however the jobs finish.
class OrderedReports {
 public:
  OrderedReports(const InfoRequest& request, size_t count, Console& console)
      : request_(request), reports_(count), done_(count), console_(console) {}

  // Answers 1 when the report is a failure.
  int finish(size_t index, FileReport report, bool listed) {
    std::lock_guard<std::mutex> lock(mutex_);
    int status = report.error.empty() ? 0 : console_.failure(report.path, report.error);
    console_.job_done(status == 0 ? Console::JobEnd::Converted : Console::JobEnd::Failed);
    reports_[index] = std::move(report);
    done_[index] = listed ? Done::Listed : Done::Unlisted;
    for (; next_ < reports_.size() && done_[next_] != Done::Not; ++next_) {
      if (done_[next_] == Done::Listed) emit(reports_[next_]);
      if (done_[next_] == Done::Unlisted) left_alone(reports_[next_].path);
      reports_[next_] = FileReport();
    }
    return status;
  }

  void end() {
    if (request_.format == InfoFormat::JsonArray) print_standard_output(emitted_ == 0 ? "[]\n" : "\n]\n");
  }

 private:
  enum class Done { Not, Listed, Unlisted };

  // Standard output carries nothing but JSON when JSON is asked for.
  void left_alone(const std::string& path) {
    if (!request_.verbose) return;
    std::string line = "skipped " + path + ": " + skipped_because(false);
    if (request_.format == InfoFormat::Text) {
      console_.detail(line);
    } else {
      console_.note(line);
    }
  }

  void emit(const FileReport& report) {
    switch (request_.format) {
      case InfoFormat::Text:
        if (report.error.empty()) console_.line(report_text(report));
        break;
      case InfoFormat::JsonArray:
        console_.raw((emitted_ == 0 ? "[\n  " : ",\n  ") + report_json(report), false);
        break;
      case InfoFormat::JsonLines:
        // Each line as soon as it is known, whole: a reader of a long walk
        // sees it at once, and an interrupted one never ends mid-line.
        console_.raw(report_json(report) + "\n", true);
        break;
    }
    ++emitted_;
  }

  const InfoRequest& request_;
  std::mutex mutex_;
  std::vector<FileReport> reports_;
  std::vector<Done> done_;
  Console& console_;
  size_t next_ = 0;
  size_t emitted_ = 0;
};

}  // namespace

int run_info(const PluginHost& host, const InfoRequest& request) {
  Console console(request.verbose ? Verbosity::Verbose : Verbosity::Normal);
  // Without the system's SHA-256 no file can be hashed: one fact, said once
  // before any file is read, not once a file.
  if (request.hash) {
    Sha256 digest;
    if (!digest.error().empty()) {
      console.note(digest.error());
      return 1;
    }
  }
  int status = 0;
  std::vector<Item> items;
  EnteredFolders entered;
  for (const std::string& path : request.files) {
    std::error_code ignored;
    if (request.recursive && std::filesystem::is_directory(to_path(path), ignored)) {
      walk_folder(
          path, "", entered, [&](const WalkedFile& file) { items.push_back(Item{file.path, true}); },
          [&](const std::string& folder, const std::string& why) { status |= console.failure(folder, why); },
          // info lists the files it reads, and has no -v to name the rest.
          [](const std::string&, const std::string&) {});
    } else {
      items.push_back(Item{path, false});
    }
  }
  OrderedReports reports(request, items.size(), console);
  MemoryBudget budget(memory_left());
  std::mutex counts;
  size_t skipped = 0;
  // Only decoding for a hash is worth threads; the rest is a few reads.
  size_t workers = request.hash || items.size() > 64 ? request.jobs_at_once : 1;
  // Only decoding takes long enough to want a progress line.
  if (request.hash) console.start_progress(items.size(), "examined");
  run_jobs(items.size(), workers, [&](size_t index) {
    FileReport report = examine(host, items[index].path, request.hash ? &budget : nullptr);
    // A walked file that is not a 2bp is counted, not listed, as convert -r
    // counts it; one that cannot be read is a failure.
    bool listed = !items[index].walked || report.supported || !report.error.empty();
    if (!listed) {
      std::lock_guard<std::mutex> lock(counts);
      ++skipped;
    }
    int failed = reports.finish(index, std::move(report), listed);
    std::lock_guard<std::mutex> lock(counts);
    status |= failed;
  });
  console.finish_progress();
  reports.end();
  if (skipped > 0) {
    std::string line = skipped_line(false, skipped);
    // Standard output carries nothing but JSON when JSON is asked for.
    if (request.format == InfoFormat::Text) {
      console.line(line);
    } else {
      console.note(line);
    }
  }
  return status;
}

}  // namespace ce2bp::cli
