// git's own folders in a git folder held open. git opens them by path from the folder it
// runs in, so one that is a link (or a folder of another volume) would take the run's
// writes to another repository: a run that writes there is refused when one leads
// elsewhere, and failed when one changed while it ran.
//
//   auto seen = check_git_folders(held.fd());        // "objects é um link ou fica em outro volume"
//   ... git runs in held.fd() ...
//   if (auto changed = changed_git_folder(held.fd(), *seen)) return err(*changed);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace nimbra {

struct GitFolders {
  struct Seen {
    std::string path;  // relative to the git folder
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
  };
  std::uint64_t dev = 0;  // the git folder's volume
  std::vector<Seen> folders;  // the trees and "objects/pack", which git keeps while it runs
};

// Every folder of the trees git writes in ("worktrees", "objects", "refs", "logs",
// "modules", "rr-cache"), reached from the open git folder `git_dir` without following
// links. Fails with the reason, naming the folder relative to `git_dir`, when an entry of
// those trees is a link, a folder lies on another volume, or an entry is neither a file
// nor a folder. A tree that is not there is no fault.
Result<GitFolders, std::string> check_git_folders(int git_dir);

// After the run: the first folder that is now a link or on another volume, or a tree (or
// "objects/pack") that is not the folder seen at its place before, as "<folder> mudou
// enquanto o git rodava". Folders git removed or made below the trees are no change.
std::optional<std::string> changed_git_folder(int git_dir, const GitFolders& before);

}  // namespace nimbra
