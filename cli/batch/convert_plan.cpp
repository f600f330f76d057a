#include "cli/batch/convert_plan.h"

#include <filesystem>
#include <map>

#include "cli/batch/folder_walk.h"
#include "cli/batch/input_routes.h"
#include "cli/batch/looked_at_files.h"
#include "cli/batch/skipped_files.h"
#include "cli/system/paths.h"
#include "cli/system/system.h"

namespace ce2bp::cli {

namespace {

namespace fs = std::filesystem;

// Each file below `folder` that the plug-in reads becomes a job; the others
// are counted. A file that cannot even be looked at is a failure, not a
// skip: it might be a picture.
void walk(const PluginHost& host, const ConvertRequest& request, const std::string& folder, EnteredFolders& entered,
          LookedAtFiles& looked_at, ConvertPlan& plan) {
  // An output folder inside a tree being walked is not walked: its files
  // are this run's outputs, or an earlier run's. The tree's own root as
  // the output folder puts each output beside its input.
  bool into_itself = absolute_comparable_path(folder) == absolute_comparable_path(request.output_directory);
  walk_folder(
      folder, into_itself ? std::string() : request.output_directory, entered,
      [&](const WalkedFile& file) {
        std::shared_ptr<LookedAtFile> looked = looked_at.look(file.path);
        const InputProbe& probe = looked->probe;
        if (probe.kind == InputProbe::Kind::CannotOpen) {
          plan.jobs.push_back(Job{.input = file.path, .failure = "cannot open: " + probe.reason});
          plan.status = 1;
        } else if (probe.kind == InputProbe::Kind::Regular && !walk_takes(host, probe, request.format)) {
          ++plan.skipped;
          plan.jobs.push_back(Job{
              .input = file.path,
              .left_alone = "skipped " + file.path + ": " + skipped_because(request.format == OutputFormat::TwoBit)});
        } else if (probe.kind == InputProbe::Kind::Regular) {
          // Without --to a walk takes the 2bp files.
          OutputFormat format = request.format.value_or(request.from_two_bit);
          plan.jobs.push_back(
              Job{.input = file.path,
                  .output = output_name(request.output_directory, file.relative, format),
                  .format = format,
                  .walked = true,
                  .looked_at = looked_at.keep(file.path, looked)});
        }
      },
      [&](const std::string& path, const std::string& why) {
        plan.jobs.push_back(Job{.input = path, .failure = why});
        plan.status = 1;
      },
      [&](const std::string& path, const std::string& why) {
        plan.jobs.push_back(Job{.input = path, .left_alone = "left alone " + path + ": " + why});
      });
}

}  // namespace

std::string output_name(const std::string& folder, const std::string& name, OutputFormat format) {
  return join_path(folder, without_extension(name) + "." + format_name(format));
}

ConvertPlan plan_conversion(const PluginHost& host, const ConvertRequest& request, Console& console) {
  ConvertPlan plan;
  LookedAtFiles looked_at;
  // The one place where an input's own kind decides its output's format.
  // The file looked at goes to its job, which converts that same file.
  auto add_job = [&](const std::string& input, auto output_for) {
    Job job{.input = input, .format = request.format.value_or(request.from_two_bit)};
    if (!request.format) {
      std::shared_ptr<LookedAtFile> looked = looked_at.look(input);
      if (output_format_following(host, looked->probe) == OutputFormat::TwoBit) job.format = OutputFormat::TwoBit;
      job.looked_at = looked_at.keep(input, looked);
    }
    job.output = output_for(job.format);
    plan.jobs.push_back(std::move(job));
  };
  if (request.beside_inputs) {
    for (const std::string& input : request.inputs) {
      add_job(input, [&](OutputFormat format) { return output_name("", input, format); });
    }
    return plan;
  }
  if (request.output_directory.empty()) {
    add_job(request.inputs[0], [&](OutputFormat) { return request.output; });
    return plan;
  }
  std::error_code error;
  fs::create_directories(to_path(request.output_directory), error);
  if (error) {
    plan.status = console.failure(request.output_directory, "cannot make the folder: " + error.message());
    return plan;
  }
  EnteredFolders entered;
  for (const std::string& input : request.inputs) {
    std::error_code ignored;
    if (request.recursive && fs::is_directory(to_path(input), ignored)) {
      walk(host, request, input, entered, looked_at, plan);
    } else {
      add_job(input, [&](OutputFormat format) { return output_name(request.output_directory, base_name(input), format); });
    }
  }
  // Two inputs of one name in different folders map to one output; the
  // first keeps it and the others fail, --force or not, whatever order the
  // jobs finish in. Names are compared as the file system would: "out//a"
  // is "out/a", and on Windows "A.BMP" is "a.bmp".
  std::map<std::string, std::string> first_input_of;
  for (Job& job : plan.jobs) {
    if (job.output.empty()) continue;  // the walk's words
    auto [at, inserted] = first_input_of.emplace(comparable_path(job.output), job.input);
    if (!inserted) job.same_output_as = at->second;
  }
  return plan;
}

}  // namespace ce2bp::cli
