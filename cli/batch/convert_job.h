// One file of a batch converted: opened, decoded by the plug-in, written
// into a temporary file and put in place, with one line saying how it went.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "cli/batch/convert_plan.h"
#include "cli/batch/memory_budget.h"
#include "cli/reading/plugin_host.h"
#include "cli/system/system.h"
#include "cli/terminal/console.h"

namespace ce2bp::cli {

enum class JobOutcome {
  Converted,
  Kept,  // an existing output left as it was, as asked
  Failed,
  Said,  // only the walk's words about a file or folder
  // It ran out of memory while other jobs ran: it is to be tried again
  // once they have finished.
  RetryAlone,
};

class ConvertJob {
 public:
  ConvertJob(const PluginHost& host, const ConvertRequest& request, Console& console, MemoryBudget& budget)
      : host_(host), request_(request), console_(console), budget_(budget) {}

  // `alone`: no other job or thread is left, so a shortage is final.
  JobOutcome run(const Job& job, bool alone);

 private:
  JobOutcome convert(const Job& job, bool alone);
  JobOutcome failed(const std::string& file, const std::string& what);
  JobOutcome output_taken(const Job& job, const std::string& source);
  JobOutcome kept(const Job& job, const std::string& why);
  JobOutcome kept_changed(const Job& job, const std::string& why);

  const PluginHost& host_;
  const ConvertRequest& request_;
  Console& console_;
  MemoryBudget& budget_;
  std::mutex mutex_;
  // The outputs this run wrote, by identity: the input each came from and
  // the name it was written under.
  struct Written {
    std::string input;
    std::string output;
  };
  std::map<FileIdentity, Written> written_;
};

}  // namespace ce2bp::cli
