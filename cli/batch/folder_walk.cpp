/*
 * Walks a tree depth first by recursion. walk_folder gathers the callbacks and the caller's set of
 * entered folders into one Walk, enters the skipped folder and the root in that set, then starts
 * at the root. Each folder is listed and sorted, and each entry is either handed to a callback or
 * walked in turn. As the set belongs to the caller, what one walk entered stays closed to a later
 * walk given the same set.
 */
#include "cli/batch/folder_walk.h"

#include <algorithm>
#include <vector>

#include "cli/system/interrupt_cleanup.h"
#include "cli/system/paths.h"
#include "cli/system/system.h"

namespace ce2bp::cli {

namespace {

struct Walk {
  const std::string& root;
  const std::function<void(const WalkedFile&)>& on_file;
  const std::function<void(const std::string&, const std::string&)>& on_problem;
  const std::function<void(const std::string&, const std::string&)>& on_left_alone;
  EnteredFolders& entered;  // and the folder not to enter
  std::string skipped;             // that folder, where no identity is told

  void folder(const std::string& relative) {
    std::string path = relative.empty() ? root : join_path(root, relative);
    std::vector<FolderEntry> entries;
    std::string why = list_folder(path, &entries);
    if (!why.empty()) {
      on_problem(path, "cannot read the folder: " + why);
      return;
    }
    // Files and sub-folders are sorted together, so a folder "b" is walked whole between the files
    // "a" and "c".
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    for (const FolderEntry& entry : entries) {
      stop_if_interrupted();
      std::string below = relative.empty() ? entry.name : join_path(relative, entry.name);
      if (entry.kind == FolderEntry::Kind::File) {
        on_file(WalkedFile{join_path(root, below), below});
      } else if (entry.kind == FolderEntry::Kind::Folder) {
        // A bind mount can show a folder again below itself.
        bool known = entry.identity.file != 0 || entry.identity.volume != 0;
        // insert answers false for an identity already held, be it the skipped folder, the root or
        // a folder further up, which is what ends the recursion on a loop. Without an identity
        // only the path can be compared, and only with the skipped folder.
        bool enter = known ? entered.insert(entry.identity).second
                           : skipped.empty() || absolute_comparable_path(join_path(root, below)) != skipped;
        if (enter) folder(below);
      } else if (entry.kind == FolderEntry::Kind::FolderLink) {
        on_left_alone(join_path(root, below), "a link to a folder, which a walk does not follow");
      } else {
        // Reading a FIFO would wait for a writer, a device for ever.
        on_left_alone(join_path(root, below), "not a regular file (a FIFO, a device, a socket or a broken link)");
      }
    }
  }
};

}  // namespace

void walk_folder(const std::string& folder, const std::string& skipped, EnteredFolders& entered,
                 const std::function<void(const WalkedFile&)>& on_file,
                 const std::function<void(const std::string& path, const std::string& why)>& on_problem,
                 const std::function<void(const std::string& path, const std::string& why)>& on_left_alone) {
  Walk walk{folder, on_file, on_problem, on_left_alone, entered, skipped.empty() ? "" : absolute_comparable_path(skipped)};
  FileIdentity skipped_identity;
  // Goes in before the root does: if both are the same folder, the root's insert fails and nothing
  // is walked.
  if (!skipped.empty() && identify_file(skipped, &skipped_identity)) walk.entered.insert(skipped_identity);
  FileIdentity root;
  // A root that cannot be identified is still walked, so that a failure to list it reaches
  // on_problem.
  if (identify_file(folder, &root) && !walk.entered.insert(root).second) return;
  walk.folder("");
}

}  // namespace ce2bp::cli
