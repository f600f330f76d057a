// Walking a folder and its sub-folders as a batch does: files in name
// order, each folder entered once, a link to a folder never followed, and a
// folder that cannot be read named with the reason while the rest of the
// tree is still walked.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "cli/system/system.h"

namespace ce2bp::cli {

struct WalkedFile {
  std::string path;      // the folder as given, then the path below it
  std::string relative;  // the path below the folder
};

// The folders a run has entered, so that none is walked twice however the
// run names it (card and ./card).
using EnteredFolders = std::set<FileIdentity>;

// `skipped` names a folder not to enter, such as a batch's output folder
// inside the tree it converts; empty for none. `on_left_alone` hears of
// each entry that is neither a file nor a folder to enter (a FIFO, a
// device or a link to one, a link to a folder), and why.
void walk_folder(const std::string& folder, const std::string& skipped, EnteredFolders& entered,
                 const std::function<void(const WalkedFile&)>& on_file,
                 const std::function<void(const std::string& path, const std::string& why)>& on_problem,
                 const std::function<void(const std::string& path, const std::string& why)>& on_left_alone);

}  // namespace ce2bp::cli
