#include "cli/conversion.h"

#include <filesystem>

#include "cli/bmp_file.h"
#include "cli/output_file.h"
#include "cli/paths.h"
#include "cli/picture_loader.h"
#include "cli/png_file.h"
#include "cli/standard_streams.h"
#include "reader/decoder.h"

namespace ce2bp::cli {

namespace {

// Besides the plug-in's blocks a job holds its output's buffer and, for a
// PNG, the encoder's state.
constexpr uint64_t kJobOverheadBytes = 1 << 20;

uint64_t memory_needed(const InputProbe& probe) {
  DecodePlan plan;
  if (plan_decode(probe.leading, probe.size, &plan) != DecodeStatus::Ok) return kJobOverheadBytes;
  return uint64_t{plan.scratch_bytes} + plan.bits_bytes + kJobOverheadBytes;
}

}  // namespace

JobOutcome Conversion::failed(const std::string& file, const std::string& what) {
  console_.failure(file, what);
  return JobOutcome::Failed;
}

JobOutcome Conversion::output_taken(const Job& job, const std::string& source) {
  return failed(job.input, "not converted: " + job.output + " is the output of " + source + " in this run");
}

JobOutcome Conversion::run(const Job& job, bool alone) {
  if (!job.same_output_as.empty()) return output_taken(job, job.same_output_as);
  bool to_standard_output = names_standard_stream(job.output);
  // A walked folder's sub-folders are made as they are needed.
  if (job.walked) {
    std::error_code ignored;
    std::filesystem::create_directories(to_path(directory_of(job.output)), ignored);
  }
  // Only --force could put an output over a file, so only then are the
  // outputs this run wrote told by file identity: a name that another
  // spelling reaches (a link to the output folder) is not replaced either.
  FileIdentity existing;
  if (request_.force && !to_standard_output && identify_file(job.output, &existing)) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto written = written_.find(existing);
    if (written != written_.end()) return output_taken(job, written->second);
  }
  InputFile input;
  std::string error = open_picture(host_, job.input, &input);
  if (!error.empty()) return failed(job.input, error);

  MemoryBudget::Ticket ticket(budget_, memory_needed(input.probe()));
  DecodedPicture picture;
  error = host_.decode(input.plugin_name(), input.probe(), &picture);
  if (!alone && error == kNotEnoughMemory && budget_.others_running()) return JobOutcome::RetryAlone;
  if (!error.empty()) return failed(job.input, error);

  OutputFile out;
  error = out.create(job.output);
  if (!error.empty()) return failed(job.output, error);
  if (request_.format == OutputFormat::Png) {
    error = write_png(picture, out);
  } else {
    write_bmp(picture, out);
  }
  if (error.empty()) error = out.commit(request_.force);
  if (!error.empty()) return failed(job.output, error);

  if (request_.force && !to_standard_output && identify_file(job.output, &existing)) {
    std::lock_guard<std::mutex> lock(mutex_);
    written_.emplace(existing, job.input);
  }
  console_.line(job.input + " -> " + job.output);
  return JobOutcome::Converted;
}

}  // namespace ce2bp::cli
