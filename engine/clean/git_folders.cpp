#include "engine/clean/git_folders.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "engine/clean/git_output.h"
#include "engine/core/error.h"
#include "engine/core/failure_reason.h"
#include "engine/core/folder_lister.h"
#include "engine/core/outside_file.h"
#include "engine/core/paths.h"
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
// Far more lock files than git leaves; the names past these are not kept.
constexpr std::size_t kMaxLocksNoted = 1000;

// The folders git keeps for the whole run; below them it makes and removes folders as it
// goes (fan-out folders, loose refs' folders, worktree records), so those are only held to
// be folders of the same volume.
bool keeps_identity(const std::string& rel) { return rel.find('/') == std::string::npos || rel == "objects/pack"; }

bool is_tree(std::string_view name) {
  return std::find(std::begin(kTrees), std::end(kTrees), name) != std::end(kTrees);
}

struct Walk {
  enum class Fault { none, elsewhere, irregular, unreadable, too_many };
  std::uint64_t dev = 0;
  std::size_t folders = 0;
  std::vector<GitFolders::Seen> seen;  // those that keep their identity
  std::vector<std::string> links;      // outside the trees
  std::vector<std::string> locks;      // git's lock files ("*.lock"), wherever they are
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
  if (reads::fstat(sub.fd(), &st) != 0) return w.stop(Walk::Fault::unreadable, rel, errno);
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

// git's lock files are made beside what they lock, named after it.
void note_lock(const FolderEntry& e, const std::string& child, Walk& w) {
  if ((e.kind == EntryKind::File || e.kind == EntryKind::Unknown) && e.name.ends_with(".lock") &&
      w.locks.size() < kMaxLocksNoted)
    w.locks.push_back(child);
}

bool walk_folder(FolderLister& dir, const std::string& rel, unsigned depth, Walk& w) {
  while (const FolderEntry* e = dir.next()) {
    const std::string child = rel + "/" + std::string(e->name);
    note_lock(*e, child, w);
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

// Notes the links and git's lock files below the open folder `dir` (at `rel`, outside the
// trees). What cannot be listed there, or lies past the walk's bounds, is passed over: this
// part of the walk only words what went wrong, it refuses nothing (what git would open
// there that is no file is refused before, by irregular_git_file).
void note_links(FolderLister& dir, const std::string& rel, unsigned depth, Walk& w) {
  while (const FolderEntry* e = dir.next()) {
    const std::string child = rel.empty() ? std::string(e->name) : rel + "/" + std::string(e->name);
    if (rel.empty() && is_tree(e->name)) continue;
    note_lock(*e, child, w);
    if (e->kind == EntryKind::Link) {
      w.links.push_back(child);
    } else if (e->kind == EntryKind::Folder) {
      FolderLister sub = dir.open_child(e->c_name());
      if (!sub) {
        // Made a link since it was listed.
        if (sub.error() == ELOOP || sub.error() == ENOTDIR) w.links.push_back(child);
        continue;
      }
      struct stat st{};
      if (++w.folders > kMaxFolders || depth > kMaxDepth) return;
      if (rel.empty() && reads::fstat(sub.fd(), &st) == 0)
        w.seen.push_back({child, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
      note_links(sub, child, depth + 1, w);
    }
  }
}

Walk walk_git_folders(int git_dir) {
  Walk w;
  struct stat st{};
  if (reads::fstat(git_dir, &st) != 0) {
    w.stop(Walk::Fault::unreadable, ".", errno);
    return w;
  }
  w.dev = static_cast<std::uint64_t>(st.st_dev);
  for (const char* tree : kTrees) {
    FolderLister top = FolderLister::open_at(git_dir, tree);
    if (!top) {
      const int error = top.error();
      // A file by that name is git's own trouble: it writes nothing through it.
      if (error == ENOTDIR && reads::fstatat(git_dir, tree, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode)) continue;
      if (!not_opened(error, tree, w)) return w;
      continue;
    }
    if (!enter(top, tree, 0, w)) return w;
  }
  // git writes beside its trees too (its own files, "info", locks, whatever a later git
  // adds): a link there is allowed, since the system keeps git's writes from going
  // through it, but one that appears while git runs is a change.
  FolderLister all = FolderLister::open_at(git_dir, ".");
  if (all) note_links(all, "", 0, w);
  return w;
}

std::string leads_elsewhere_text(const std::string& entry) {
  return lossy_utf8(entry) + " " + std::string(kLeadsElsewhere);
}

}  // namespace

Result<GitFolders, std::string> check_git_folders(int git_dir) {
  Walk w = walk_git_folders(git_dir);
  const std::string at = lossy_utf8(w.at);
  switch (w.fault) {
    case Walk::Fault::none: return GitFolders{w.dev, std::move(w.seen), std::move(w.links), std::move(w.locks)};
    case Walk::Fault::elsewhere: return err(leads_elsewhere_text(w.at));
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
  const std::unordered_set<std::string> links(before.links.begin(), before.links.end());
  for (const auto& link : w.links)
    if (!links.count(link)) return changed(link);
  return std::nullopt;
}

namespace {

// Far more than a path git writes there.
constexpr std::uint64_t kMaxCommondirBytes = 1 << 16;

std::string leads_outside_text(const std::string& file) {
  return lossy_utf8(file) + " " + std::string(kLeadsOutsideHome);
}

// git's own files and trees of a held folder, checked before the run.
Result<HeldGitFolder, std::string> walk_held(std::string path, HeldFolder held) {
  // A FIFO among git's own files would stall git until its limit.
  if (auto bad = irregular_git_file(held.fd(), true)) return err(irregular_git_file_text(*bad));
  auto seen = check_git_folders(held.fd());
  if (!seen) return err(std::move(seen).error());
  return HeldGitFolder{std::move(path), std::move(held), std::move(*seen)};
}

// The other folder the "commondir" of `dir` names (relative to the git folder): nothing
// when there is no such file or it names the folder itself. The name must be plain (a link
// on the way could lead elsewhere after any check) and strictly inside the home folder.
Result<std::optional<std::string>, std::string> named_common_folder(const std::string& home, const HeldGitFolder& dir) {
  const std::string file = join_path(dir.path, "commondir");
  auto text = read_outside_file_at(dir.held.fd(), "commondir", kMaxCommondirBytes, FinalLink::Refuse);
  if (!text) {
    if (text.error() == ENOENT) return std::optional<std::string>();
    if (text.error() == ELOOP) return err(leads_elsewhere_text(file));
    if (text.error() == EINVAL) return err(irregular_git_file_text(file));
    return err(lossy_utf8(file) + ": " + CoreError::os_error_text(text.error()));
  }
  const std::string value = commondir_value(*text);
  const std::string named = value.starts_with('/') ? value : dir.path + "/" + value;
  std::string plain = std::filesystem::path(named).lexically_normal().string();
  while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
  auto canonical = canonical_path(named);
  if (!canonical) return err(lossy_utf8(file) + ": " + canonical.error().text);
  if (!paths_equal(*canonical, plain)) return err(leads_outside_text(file));
  if (paths_equal(plain, dir.path)) return std::optional<std::string>();
  if (!path_is_inside(plain, home) || paths_equal(plain, home)) return err(leads_outside_text(file));
  return std::optional<std::string>(std::move(plain));
}

// The first entry of the held git folder that leads elsewhere now.
std::optional<std::string> first_link(int git_dir) {
  Walk w = walk_git_folders(git_dir);
  if (w.fault == Walk::Fault::elsewhere) return w.at;
  if (!w.links.empty()) return w.links.front();
  return std::nullopt;
}

// The words of a write the system kept from leaving the held folders, as git prints its
// errors in the C locale it runs in: refused outright, or a rename across the boundary.
// git's verbose prune names each record it removes with its reason, which can be a read it
// could not make ("unable to read gitdir file (Permission denied)"): no write of it.
std::optional<std::string_view> refused_write_line(std::string_view said) {
  for (std::string_view mark : {std::string_view("Permission denied"), std::string_view("Invalid cross-device link")}) {
    for (std::size_t from = 0; from < said.size();) {
      const auto at = said.find(mark, from);
      if (at == std::string_view::npos) break;
      const auto before = said.rfind('\n', at);
      std::string_view line = said.substr(before == std::string_view::npos ? 0 : before + 1);
      line = trim(line.substr(0, line.find('\n')));
      if (!line.starts_with("Removing ")) return line;
      const auto end = said.find('\n', at);
      from = end == std::string_view::npos ? said.size() : end + 1;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<GitWriteTarget, std::string> hold_git_for_writing(const std::string& home, const std::string& dir,
                                                         std::optional<HeldFolder> held) {
  if (!held) {
    auto opened = hold_folder(home, dir);
    if (!opened) return err(std::move(opened).error());
    held = std::move(*opened);
  }
  auto own = walk_held(dir, std::move(*held));
  if (!own) return err(std::move(own).error());
  GitWriteTarget target{home, std::move(*own), std::nullopt};
  auto common = named_common_folder(home, target.dir);
  if (!common) return err(std::move(common).error());
  if (*common) {
    // Reached from the home folder without links, like the git folder itself.
    auto opened = hold_folder(home, **common);
    if (!opened) return err(leads_outside_text(join_path(dir, "commondir")));
    auto walked = walk_held(**common, std::move(*opened));
    if (!walked) return err(lossy_utf8(**common) + ": " + walked.error());
    target.common = std::move(*walked);
  }
  return target;
}

std::vector<std::string> locks_left(const GitWriteTarget& target) {
  std::vector<std::string> out;
  for (const HeldGitFolder* folder : {&target.dir, target.common ? &*target.common : nullptr}) {
    if (!folder) continue;
    const std::unordered_set<std::string> before(folder->seen.locks.begin(), folder->seen.locks.end());
    for (const auto& lock : walk_git_folders(folder->held.fd()).locks)
      if (!before.count(lock)) out.push_back(lossy_utf8(join_path(folder->path, lock)));
  }
  return out;
}

CommandSpec git_write_command(const std::string& git, const GitGuards& guards, const GitWriteTarget& target,
                              const std::vector<std::string>& args) {
  CommandSpec spec = git_command(git, guards, GitPlace::held_git_dir(target.dir.held.fd()), args);
  // Held as every git run is in what it starts and reaches, and now required to be held.
  CommandSpec::WriteLimit& writes = *spec.writes;
  writes.folders.push_back(target.dir.held.fd());
  if (target.common) writes.folders.push_back(target.common->held.fd());
  writes.required = true;
  return spec;
}

std::optional<std::string> git_write_fault(const GitWriteTarget& target, std::string_view git_said) {
  const HeldGitFolder* folders[] = {&target.dir, target.common ? &*target.common : nullptr};
  // The common folder's words name it; the git folder's are the caller's to place.
  auto in = [&](const HeldGitFolder* folder, std::string text) {
    return folder == &target.dir ? text : lossy_utf8(folder->path) + ": " + text;
  };
  for (const HeldGitFolder* folder : folders) {
    if (!folder) continue;
    if (!still_held(target.home, folder->path, folder->held)) return in(folder, std::string(kMovedDuringGit));
    if (auto changed = changed_git_folder(folder->held.fd(), folder->seen)) return in(folder, std::move(*changed));
  }
  auto refused = refused_write_line(git_said);
  if (!refused) return std::nullopt;
  // Kept from writing: through a link, most likely, which is what the answer names.
  for (const HeldGitFolder* folder : folders)
    if (folder)
      if (auto link = first_link(folder->held.fd())) return in(folder, leads_elsewhere_text(*link));
  return std::string(*refused);
}

}  // namespace nimbra
