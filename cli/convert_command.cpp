#include "cli/convert_command.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "cli/bmp_file.h"
#include "cli/console.h"
#include "cli/input_file.h"
#include "cli/interrupt_cleanup.h"
#include "cli/output_file.h"
#include "cli/png_file.h"
#include "cli/system.h"
#include "cli/two_bit_conversion.h"

namespace ce2bp::cli {

namespace {

namespace fs = std::filesystem;

constexpr const char* kStandardStream = "-";

struct Job {
  std::string input;
  std::string output;
  std::string format;  // "bmp", "png" or "2bp"
  // Set when planning already looked at the input (a walked folder).
  std::optional<InputProbe> probe;
  // Set when another job of this run has the same output.
  std::string same_output_as;
};

// Paths are UTF-8 on Windows and bytes elsewhere; std::filesystem wants to
// be told which.
fs::path to_path(const std::string& text) {
#ifdef _WIN32
  return fs::u8path(text);
#else
  return fs::path(text);
#endif
}

std::string from_path(const fs::path& path) {
#ifdef _WIN32
  return path.generic_u8string();
#else
  return path.generic_string();
#endif
}

std::string without_extension(const std::string& name) {
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Conversion {
 public:
  Conversion(const PluginHost& host, const ConvertRequest& request, Console& console)
      : host_(host), request_(request), console_(console) {}

  // Answers true when the job failed.
  bool run(Job& job) {
    if (!job.same_output_as.empty()) return output_taken(job, job.same_output_as);
    std::string error;
    // A walked folder's sub-folders are made as they are needed.
    fs::path folder = to_path(job.output).parent_path();
    if (job.output != kStandardStream && !request_.output_directory.empty() &&
        folder != to_path(request_.output_directory)) {
      std::error_code ignored;
      fs::create_directories(folder, ignored);
    }
    // Only --force could put an output over a file, so only then are the
    // outputs this run wrote told by file identity: a name that another
    // spelling reaches (a case-insensitive card) is not replaced either.
    FileIdentity existing;
    if (request_.force && job.output != kStandardStream && identify_file(job.output, &existing)) {
      std::lock_guard<std::mutex> lock(mutex_);
      auto written = written_.find(existing);
      if (written != written_.end()) return output_taken(job, written->second);
    }
    InputFile input;
    error = input.open(job.input, job.probe ? &*job.probe : nullptr);
    if (!error.empty()) return console_.failure(job.input, error);
    DecodedPicture picture;
    TwoBitPicture two_bit;
    if (job.format == "2bp") {
      error = make_2bp(host_, input, request_.two_bit, &two_bit);
    } else if (!host_.supports(input.probe())) {
      error = "not a 2-bit bitmap";
    } else {
      error = host_.decode(input.source(), input.probe(), &picture);
    }
    if (!error.empty()) return console_.failure(job.input, error);

    OutputFile out;
    if (job.output == kStandardStream) {
      out.create_standard_output();
    } else {
      error = out.create(job.output);
      if (!error.empty()) return console_.failure(job.output, error);
    }
    if (job.format == "2bp") {
      write_2bp(two_bit, [&out](const uint8_t* data, size_t count) { out.write(data, count); });
    } else if (job.format == "png") {
      error = write_png(picture, out);
    } else {
      write_bmp(picture, out);
    }
    if (error.empty()) error = out.commit(request_.force);
    if (!error.empty()) return console_.failure(job.output, error);

    if (request_.force && job.output != kStandardStream && identify_file(job.output, &existing)) {
      std::lock_guard<std::mutex> lock(mutex_);
      written_.emplace(existing, job.input);
    }
    console_.line(job.input + " -> " + job.output);
    return false;
  }

 private:
  bool output_taken(const Job& job, const std::string& source) {
    return console_.failure(job.input, "not converted: " + job.output + " is the output of " + source +
                                           " in this run");
  }

  const PluginHost& host_;
  const ConvertRequest& request_;
  Console& console_;
  std::mutex mutex_;
  std::map<FileIdentity, std::string> written_;
};

// The files of a folder and its sub-folders, in name order, each to be
// converted when the plug-in reads it; the others are counted.
void walk(const PluginHost& host, const ConvertRequest& request, const std::string& folder,
          std::vector<Job>& jobs, size_t& skipped, Console& console, int& status) {
  std::vector<fs::path> files;
  std::error_code error;
  fs::path root = to_path(folder);
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) files.push_back(it->path());
  }
  if (error) status |= console.failure(folder, "cannot read the folder: " + error.message());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::string input = from_path(file);
    InputProbe probe = probe_input(input);
    if (probe.kind != InputProbe::Kind::Regular || !walk_takes(host, probe, request.format)) {
      ++skipped;
      continue;
    }
    std::string format = request.format.empty() ? "bmp" : request.format;
    // The output tree mirrors the input tree below the folder named.
    fs::path relative = file.lexically_relative(root);
    std::string name = without_extension(from_path(relative.filename())) + "." + format;
    std::string output = from_path(to_path(request.output_directory) / relative.parent_path() / to_path(name));
    jobs.push_back(Job{input, output, format, probe, std::string()});
  }
}

}  // namespace

int run_convert(const PluginHost& host, const ConvertRequest& request) {
  bool to_standard_output = request.output == kStandardStream;
  if (to_standard_output) binary_standard_output();
  Console console(to_standard_output);
  remove_temporaries_on_interrupt();
  int status = 0;

  std::vector<Job> jobs;
  size_t skipped = 0;
  if (request.output_directory.empty()) {
    jobs.push_back(Job{request.inputs[0], request.output, request.format, std::nullopt, std::string()});
  } else {
    std::error_code error;
    fs::create_directories(to_path(request.output_directory), error);
    if (error) return console.failure(request.output_directory, "cannot make the folder: " + error.message());
    for (const std::string& input : request.inputs) {
      std::error_code ignored;
      if (request.recursive && fs::is_directory(to_path(input), ignored)) {
        walk(host, request, input, jobs, skipped, console, status);
      } else {
        std::string format = request.format.empty() ? output_format_following(host, input) : request.format;
        std::string output = request.output_directory + "/" + without_extension(base_name(input)) + "." + format;
        jobs.push_back(Job{input, output, format, std::nullopt, std::string()});
      }
    }
  }
  // Two inputs of one name in different folders map to one output; the
  // first keeps it and the others fail, --force or not, whatever order the
  // jobs finish in.
  std::map<std::string, std::string> first_input_of;
  for (Job& job : jobs) {
    if (job.output == kStandardStream) continue;
    // Spelled as the file system walks it, so that "out//a.bmp" and
    // "out/a.bmp" are one output.
    auto [at, inserted] = first_input_of.emplace(from_path(to_path(job.output).lexically_normal()), job.input);
    if (!inserted) job.same_output_as = at->second;
  }

  Conversion conversion(host, request, console);
  console.start_progress(jobs.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> any_failed{false};
  auto work = [&] {
    for (size_t index; (index = next.fetch_add(1)) < jobs.size();) {
      bool failed = conversion.run(jobs[index]);
      if (failed) any_failed = true;
      console.job_done(failed);
    }
  };
  size_t workers = std::min<size_t>(request.jobs, jobs.size());
  if (workers <= 1) {
    work();
  } else {
    keep_freed_memory();
    std::vector<std::thread> threads;
    for (size_t i = 0; i < workers; ++i) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
  }
  console.finish_progress();
  if (skipped > 0) {
    console.line("skipped " + std::to_string(skipped) + (skipped == 1 ? " file" : " files") +
                 (request.format == "2bp" ? " that are not PNG or BMP pictures, or are 2bp already"
                                          : " that the plug-in does not read"));
  }
  return status | (any_failed ? 1 : 0);
}

}  // namespace ce2bp::cli
