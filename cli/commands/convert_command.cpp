#include "cli/commands/convert_command.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "cli/batch/convert_job.h"
#include "cli/batch/convert_plan.h"
#include "cli/batch/job_pool.h"
#include "cli/batch/skipped_files.h"
#include "cli/system/interrupt_cleanup.h"
#include "cli/system/standard_streams.h"
#include "cli/system/system.h"

namespace ce2bp::cli {

namespace {

// A job holds its input open while the plug-in opens it again, and its
// output; the run keeps a few for itself.
constexpr size_t kDescriptorsPerJob = 4;
constexpr size_t kDescriptorsKept = 8;
// A thread's stack takes address space whether or not its job runs (up to
// 2 MiB on Windows): a thousand idle threads would leave a 32-bit process,
// or a process under ulimit -v, nothing for the pictures.
constexpr uint64_t kAddressSpacePerWorker = 4 << 20;

size_t workers_for(const ConvertRequest& request, size_t jobs, uint64_t memory) {
  size_t left = descriptors_left();
  size_t by_descriptors = left > kDescriptorsKept ? (left - kDescriptorsKept) / kDescriptorsPerJob : 1;
  uint64_t by_memory = memory / kAddressSpacePerWorker;
  size_t most = by_memory < SIZE_MAX ? static_cast<size_t>(by_memory) : SIZE_MAX;
  return std::max<size_t>(1, std::min({size_t{request.jobs_at_once}, jobs, by_descriptors, most}));
}

}  // namespace

int run_convert(const PluginHost& host, const ConvertRequest& request) {
  bool to_standard_output = names_standard_stream(request.output);
  if (to_standard_output) binary_standard_output();
  Console console(request.verbosity, to_standard_output);
  // Said on standard error, which stays free when the picture goes out on
  // standard output.
  bool from_standard_input = std::any_of(request.inputs.begin(), request.inputs.end(), names_standard_stream);
  if (request.preserve && request.verbosity == Verbosity::Verbose && (from_standard_input || to_standard_output)) {
    console.note(std::string("--preserve keeps no times: ") +
                 (from_standard_input ? "standard input has none" : "standard output is no file"));
  }
  ConvertPlan plan = plan_conversion(host, request, console);

  MemoryBudget budget(memory_left());
  ConvertJob conversion(host, request, console, budget);
  size_t workers = workers_for(request, plan.jobs.size(), budget.shared());
  if (workers > 1) keep_freed_memory();
  console.keep_job_order(plan.jobs.size());
  size_t conversions = std::count_if(plan.jobs.begin(), plan.jobs.end(), [](const Job& job) {
    return job.failure.empty() && job.left_alone.empty();
  });
  console.start_progress(conversions);
  auto count = [&console](JobOutcome outcome) {
    if (outcome == JobOutcome::Said) return;
    console.job_done(outcome == JobOutcome::Converted ? Console::JobEnd::Converted
                     : outcome == JobOutcome::Kept    ? Console::JobEnd::Kept
                                                      : Console::JobEnd::Failed);
  };
  std::mutex retry_mutex;
  std::vector<size_t> retry_alone;
  run_jobs(plan.jobs.size(), workers, [&](size_t index) {
    console.begin_job(index);
    JobOutcome outcome = conversion.run(plan.jobs[index], workers == 1);
    if (outcome == JobOutcome::RetryAlone) {
      console.leave_job();
      std::lock_guard<std::mutex> lock(retry_mutex);
      retry_alone.push_back(index);
      return;
    }
    console.end_job(index);
    count(outcome);
  });
  // What ran short of memory beside other jobs, or beside their threads'
  // stacks, is tried once more when they are all gone, so that no picture
  // fails that one job at a time converts.
  std::sort(retry_alone.begin(), retry_alone.end());
  for (size_t index : retry_alone) {
    stop_if_interrupted();
    console.begin_job(index);
    JobOutcome outcome = conversion.run(plan.jobs[index], true);
    console.end_job(index);
    count(outcome);
  }
  console.finish_progress();
  if (plan.skipped > 0) console.line(skipped_line(request.format == OutputFormat::TwoBit, plan.skipped));
  size_t kept = console.jobs_ended(Console::JobEnd::Kept);
  if (kept > 0) {
    console.line("kept " + std::to_string(kept) + (kept == 1 ? " existing output" : " existing outputs"));
  }
  return plan.status | (console.jobs_ended(Console::JobEnd::Failed) > 0 ? 1 : 0);
}

}  // namespace ce2bp::cli
