// git's own folders in a git folder held open, and the runs that change a repository.
// git opens its files by path from the folder it runs in, so one that is a link (or a
// folder of another volume) would take the run's writes to another repository. The system
// holds such a run to the repository's held folders (its writes elsewhere fail); the walks
// before and after it word why: a run is refused when one of git's trees leads elsewhere,
// and failed when something changed while it ran or git was kept from writing through a link.
//
//   auto target = hold_git_for_writing(home, "/Users/me/app/.git");   // walks, commondir
//   auto out = run_with_timeout(git_write_command(git, guards, *target, {"gc"}), limit);
//   if (auto fault = git_write_fault(*target, out->stderr)) return err(*fault);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/clean/git_runner.h"

namespace nimbra {

struct GitFolders {
  struct Seen {
    std::string path;  // relative to the git folder
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
  };
  std::uint64_t dev = 0;  // the git folder's volume
  // The trees, "objects/pack" and the other folders directly in the git folder, which git
  // keeps while it runs.
  std::vector<Seen> folders;
  // The links outside the trees (git's own files and other folders: "gc.pid", "info"...),
  // relative to the git folder: allowed, but git's writes through them fail.
  std::vector<std::string> links = {};
  // git's lock files ("*.lock") there before the run, relative to the git folder.
  std::vector<std::string> locks = {};
};

// Every folder of the trees git writes in ("worktrees", "objects", "refs", "logs",
// "modules", "rr-cache"), reached from the open git folder `git_dir` without following
// links. Fails with the reason, naming the folder relative to `git_dir`, when an entry of
// those trees is a link, a folder lies on another volume, or an entry is neither a file
// nor a folder. A tree that is not there is no fault.
Result<GitFolders, std::string> check_git_folders(int git_dir);

// After the run: the first folder that is now a link or on another volume, a folder kept
// while git runs that is not the one seen at its place before, or a link outside the
// trees that was not there before, as "<entry> mudou enquanto o git rodava". Folders git
// removed or made below the trees are no change.
std::optional<std::string> changed_git_folder(int git_dir, const GitFolders& before);

// A git folder held for a run that changes its repository: the folder, and the other
// folder its "commondir" names when it names one (where git keeps objects, refs and
// worktree records then), each with what the walk saw before the run.
struct HeldGitFolder {
  std::string path;  // canonical
  HeldFolder held;
  GitFolders seen;
};
struct GitWriteTarget {
  std::string home;  // canonical
  HeldGitFolder dir;
  std::optional<HeldGitFolder> common;
};

// Holds the git folder `dir` (canonical, strictly inside the canonical `home`; `held`
// when already held) for such a run, or fails with the reason: it cannot be reached from
// the home folder without links, a link among git's own files, anything git may open there
// that is no file (irregular_git_file: a FIFO at "gc.pid", "info/grafts"...), a link among its
// trees (check_git_folders), or a "commondir" (read as a file of outside origin, no link)
// naming a folder that is not reached the same way inside the home folder ("commondir leva
// a uma pasta fora da sua pasta de usuário").
Result<GitWriteTarget, std::string> hold_git_for_writing(const std::string& home, const std::string& dir,
                                                         std::optional<HeldFolder> held = std::nullopt);

// After a run stopped at its limit: git's lock files ("*.lock") in the held folders that
// were not there before it started, as paths (git's next run there fails on them until
// they are deleted, once no git runs).
std::vector<std::string> locks_left(const GitWriteTarget& target);

// git_command for that run: it starts in the held git folder, and may write only beneath
// it and its common folder (the system refuses the run where it cannot hold it so).
CommandSpec git_write_command(const std::string& git, const GitGuards& guards, const GitWriteTarget& target,
                              const std::vector<std::string>& args);

// After the run, why it failed whatever git answered: a held folder no longer at its path,
// a change while git ran (changed_git_folder), or git kept from writing somewhere (a
// permission error in `git_said`, its output): the link that led it there ("<entry> é um
// link ou fica em outro volume"), else git's own line.
std::optional<std::string> git_write_fault(const GitWriteTarget& target, std::string_view git_said);

}  // namespace nimbra
