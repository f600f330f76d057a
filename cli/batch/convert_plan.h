// A convert request turned into jobs before any of them runs: each input
// with the one output it is written to, the folders walked, and the outputs
// that two inputs would share found, so that parallel jobs never race for
// one name.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "cli/batch/convert_request.h"
#include "cli/reading/input_file.h"
#include "cli/reading/plugin_host.h"
#include "cli/terminal/console.h"

namespace ce2bp::cli {

struct Job {
  std::string input;
  std::string output{};  // empty for the walk's words
  OutputFormat format = OutputFormat::Bmp;
  // Set when an earlier job of this run has the same output.
  std::string same_output_as{};
  // Set for a file found by walking a folder: its output's folder may
  // have to be made.
  bool walked = false;
  // A walk's words about a file or folder it met, said in the walk's
  // order among the jobs' own lines: why `input` could not be looked at
  // (a failure), or why it was left alone (for --verbose). Such a job
  // converts nothing.
  std::string failure{};
  std::string left_alone{};
  // The file as the plan looked at it, while the descriptors allow; else
  // the job opens `input` itself.
  std::shared_ptr<const LookedAtFile> looked_at{};
};

struct ConvertPlan {
  std::vector<Job> jobs;  // the walk's words among them
  size_t skipped = 0;  // walked files that are not pictures of the kind converted
  int status = 0;      // 1 when a folder or a file of a walk could not be read
};

ConvertPlan plan_conversion(const PluginHost& host, const ConvertRequest& request, Console& console);

// The one place an output's name is made: `name` (an input's name, or its
// path below a walked folder) with the format's extension in place of its
// own, inside `folder`.
std::string output_name(const std::string& folder, const std::string& name, OutputFormat format);

}  // namespace ce2bp::cli
