#include "cli/batch/looked_at_files.h"

#include "cli/system/standard_streams.h"
#include "cli/system/system.h"

namespace ce2bp::cli {

namespace {

// What the walk's open folders and the run's own files take while the plan
// holds its share.
constexpr size_t kDescriptorsReserved = 16;

}  // namespace

std::shared_ptr<LookedAtFile> LookedAtFiles::look(const std::string& path) {
  auto looked = std::make_shared<LookedAtFile>();
  looked->probe = looked->file.open(path);
  return looked;
}

std::shared_ptr<const LookedAtFile> LookedAtFiles::keep(const std::string& path, std::shared_ptr<LookedAtFile> looked) {
  if (names_standard_stream(path) || looked->probe.kind != InputProbe::Kind::Regular) return nullptr;
  // Where the plug-in opens the path itself (Windows, no /proc), it reads
  // whatever has the name when the job runs, a file put over the one
  // looked at, say: the job looks again an instant before, so that the
  // times --preserve and --update take, and the headers it judges, are
  // that file's.
  if (looked->file.plugin_name() == path) return nullptr;
  // Half of what is left less the reserve, so that the jobs, counted after
  // the plan, still have at least as many as the plan holds.
  if (!most_) {
    size_t left = descriptors_left();
    most_ = left > kDescriptorsReserved ? (left - kDescriptorsReserved) / 2 : 0;
  }
  if (kept_ >= *most_) return nullptr;
  ++kept_;
  return looked;
}

}  // namespace ce2bp::cli
