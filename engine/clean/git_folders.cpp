#include "engine/clean/git_folders.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <unordered_map>

#include "engine/clean/git_runner.h"
#include "engine/core/error.h"
#include "engine/core/failure_reason.h"
#include "engine/core/folder_lister.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

// What git writes below its folder in the runs that change a repository: worktree records
// (prune), objects and packs (gc, prune), loose refs and reflogs (pack-refs, reflog
// expire), submodule repositories (removed with a record) and the rerere cache (gc).
constexpr const char* kTrees[] = {"worktrees", "objects", "refs", "logs", "modules", "rr-cache"};

// A git folder past these is refused rather than half checked.
constexpr std::size_t kMaxFolders = 200'000;
constexpr unsigned kMaxDepth = 64;

// The folders git keeps for the whole run; below them it makes and removes folders as it
// goes (fan-out folders, loose refs' folders, worktree records), so those are only held to
// be folders of the same volume.
bool keeps_identity(const std::string& rel) { return rel.find('/') == std::string::npos || rel == "objects/pack"; }

struct Walk {
  enum class Fault { none, elsewhere, irregular, unreadable, too_many };
  std::uint64_t dev = 0;
  std::size_t folders = 0;
  std::vector<GitFolders::Seen> seen;  // those that keep their identity
  Fault fault = Fault::none;
  std::string at;  // the entry at fault, relative to the git folder
  int error = 0;

  bool stop(Fault f, std::string path, int errnum = 0) {
    fault = f;
    at = std::move(path);
    error = errnum;
    return false;
  }
};

bool walk_folder(FolderLister& dir, const std::string& rel, unsigned depth, Walk& w);

// Notes the open folder `sub` at `rel` and walks it.
bool enter(FolderLister& sub, const std::string& rel, unsigned depth, Walk& w) {
  struct stat st{};
  if (::fstat(sub.fd(), &st) != 0) return w.stop(Walk::Fault::unreadable, rel, errno);
  if (static_cast<std::uint64_t>(st.st_dev) != w.dev) return w.stop(Walk::Fault::elsewhere, rel);
  if (++w.folders > kMaxFolders || depth > kMaxDepth) return w.stop(Walk::Fault::too_many, rel);
  if (keeps_identity(rel))
    w.seen.push_back({rel, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
  return walk_folder(sub, rel, depth, w);
}

// A folder that could not be opened without following links: gone since (no fault), a
// link now, or unreadable.
bool not_opened(int error, const std::string& rel, Walk& w) {
  if (error == ENOENT) return true;
  if (error == ELOOP || error == ENOTDIR) return w.stop(Walk::Fault::elsewhere, rel);
  return w.stop(Walk::Fault::unreadable, rel, error);
}

bool walk_folder(FolderLister& dir, const std::string& rel, unsigned depth, Walk& w) {
  while (const FolderEntry* e = dir.next()) {
    const std::string child = rel + "/" + std::string(e->name);
    switch (e->kind) {
      case EntryKind::Link:
        return w.stop(Walk::Fault::elsewhere, child);
      case EntryKind::Other:
        return w.stop(Walk::Fault::irregular, child);
      case EntryKind::Folder: {
        FolderLister sub = dir.open_child(e->c_name());
        if (!sub) {
          if (!not_opened(sub.error(), child, w)) return false;
          continue;
        }
        if (!enter(sub, child, depth + 1, w)) return false;
        break;
      }
      default:
        break;
    }
  }
  if (dir.error() != 0) return w.stop(Walk::Fault::unreadable, rel, dir.error());
  return true;
}

Walk walk_git_folders(int git_dir) {
  Walk w;
  struct stat st{};
  if (::fstat(git_dir, &st) != 0) {
    w.stop(Walk::Fault::unreadable, ".", errno);
    return w;
  }
  w.dev = static_cast<std::uint64_t>(st.st_dev);
  for (const char* tree : kTrees) {
    FolderLister top = FolderLister::open_at(git_dir, tree);
    if (!top) {
      const int error = top.error();
      // A file by that name is git's own trouble: it writes nothing through it.
      if (error == ENOTDIR && ::fstatat(git_dir, tree, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode)) continue;
      if (!not_opened(error, tree, w)) return w;
      continue;
    }
    if (!enter(top, tree, 0, w)) return w;
  }
  return w;
}

}  // namespace

Result<GitFolders, std::string> check_git_folders(int git_dir) {
  Walk w = walk_git_folders(git_dir);
  const std::string at = lossy_utf8(w.at);
  switch (w.fault) {
    case Walk::Fault::none: return GitFolders{w.dev, std::move(w.seen)};
    case Walk::Fault::elsewhere: return err(at + " " + std::string(kLeadsElsewhere));
    case Walk::Fault::irregular: return err(irregular_git_file_text(w.at));
    case Walk::Fault::unreadable: return err(at + ": " + CoreError::os_error_text(w.error));
    case Walk::Fault::too_many: return err(at + ": pastas demais no repositório");
  }
  return err(at);
}

std::optional<std::string> changed_git_folder(int git_dir, const GitFolders& before) {
  Walk w = walk_git_folders(git_dir);
  auto changed = [](const std::string& path) { return lossy_utf8(path) + " " + std::string(kChangedWhileRunning); };
  if (w.fault != Walk::Fault::none) return changed(w.at);
  if (w.dev != before.dev) return changed(".");
  std::unordered_map<std::string, const GitFolders::Seen*> seen;
  seen.reserve(before.folders.size());
  for (const auto& folder : before.folders) seen.emplace(folder.path, &folder);
  for (const auto& now : w.seen) {
    auto it = seen.find(now.path);
    if (it != seen.end() && (it->second->dev != now.dev || it->second->ino != now.ino)) return changed(now.path);
  }
  return std::nullopt;
}

}  // namespace nimbra
