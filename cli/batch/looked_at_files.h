// The files a batch's plan looks at to choose their outputs, kept open for
// their jobs within a share of the descriptors: a run of thousands of
// files, or one under a low limit, must leave the jobs descriptors for
// their plug-in's open and their outputs.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "cli/reading/input_file.h"

namespace ce2bp::cli {

class LookedAtFiles {
 public:
  // `path` opened and looked at; standard input's name is looked at as a
  // file's, as before any job reads the stream.
  static std::shared_ptr<LookedAtFile> look(const std::string& path);
  // The look to hand to the job converting `path`: none for standard input
  // or what is no regular file (the job says why), nor what the plug-in
  // opens by name, nor once the share is held, and the job opens it again.
  std::shared_ptr<const LookedAtFile> keep(const std::string& path, std::shared_ptr<LookedAtFile> looked);

 private:
  // Counted at the first file kept, so that a run that keeps none (--to
  // given, no walk) does not count the descriptors.
  std::optional<size_t> most_;
  size_t kept_ = 0;
};

}  // namespace ce2bp::cli
