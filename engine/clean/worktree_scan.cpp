#include "engine/clean/worktree_scan.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include <oneapi/tbb/parallel_for.h>

#include "engine/clean/git_output.h"
#include "engine/clean/git_runner.h"
#include "engine/clean/project_artifacts.h"
#include "engine/clean/scan_roots.h"
#include "engine/clean/tool_runner.h"
#include "engine/clean/worktree_records.h"
#include "engine/core/failure_reason.h"
#include "engine/core/folder_lister.h"
#include "engine/core/outside_file.h"
#include "engine/core/paths.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

constexpr unsigned kMaxSearchDepth = 7;
constexpr std::size_t kMaxGitFileBytes = 1 << 16;
constexpr std::string_view kPrunePassesLocked = "está travado (git worktree lock): a poda do git deixa o registro";
constexpr std::string_view kPrunePassesUnread =
    "a poda do git deixa o registro: ele não foi lido como o de uma pasta que não existe";

std::optional<std::string> read_small_file(const std::string& path) {
  auto text = read_outside_file(path, kMaxGitFileBytes, FinalLink::Refuse);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// The git runs of one repository's scan: its guards read once, and the first run that
// could not be carried out at all (no answer in time, no start), which makes the whole
// repository unreadable rather than its facts wrong. After it, no more git starts for the
// repository: what it would answer is not used, and a repository that stalls git (a FIFO
// among its files) would otherwise cost one limit for each of its runs.
class RepoGit {
 public:
  RepoGit(const std::string& git, GitGuards guards, GitPass* pass) : git_(git), guards_(std::move(guards)), pass_(pass) {}

  Result<CommandOutput, std::string> exit(const GitPlace& at, const std::vector<std::string>& args) {
    if (auto failed = failure()) return err(std::move(*failed));
    const CommandSpec command = git_command(git_, guards_, at, args);
    const std::chrono::seconds limit(kGitLimitSecs);
    auto out = pass_ ? pass_->run(command, limit) : run_with_timeout(command, limit);
    if (!out) {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = out.error();
    }
    return out;
  }
  Result<std::string, std::string> text(const GitPlace& at, const std::vector<std::string>& args) {
    auto out = exit(at, args);
    if (!out) return err(out.error());
    if (!out->success) return err(std::string(trim(out->stderr)));
    return std::move(out->stdout);
  }
  WorktreeGitRun on(const std::string& folder) {
    return [this, at = GitPlace::folder(folder)](const std::vector<std::string>& args) { return text(at, args); };
  }
  std::optional<std::string> failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
  }
  const std::string& program() const { return git_; }

 private:
  std::string git_;
  GitGuards guards_;
  GitPass* pass_;
  mutable std::mutex mutex_;
  std::optional<std::string> failure_;
};

// `git merge-base --is-ancestor`: its exit status is the answer, so it is read apart from run_git.
std::optional<bool> is_merged(RepoGit& git, const std::string& folder, const std::string& default_branch) {
  // The branch is a name read from the repository: never taken for an option.
  auto out = git.exit(GitPlace::folder(folder), {"merge-base", "--is-ancestor", "--end-of-options", "HEAD", default_branch});
  if (!out) return std::nullopt;
  if (!trim(out->stderr).empty()) return std::nullopt;
  return out->success;
}

// What a read that failed names: the path and the system's words.
std::string unread_text(const std::string& path, int error) {
  return "não foi possível ler " + lossy_utf8(path) + ": " + CoreError::os_error_text(error);
}

// A place whose read failed with `error`: its kind is the error's.
PlaceNotRead unread_place(const std::string& path, int error) {
  return {lossy_utf8(path), failure_reason_of_errno(error), CoreError::os_error_text(error), unread_text(path, error)};
}

// Each place is named once, however many of its reads failed.
void add_place(std::vector<PlaceNotRead>& places, PlaceNotRead place) {
  for (const auto& known : places)
    if (known.path == place.path) return;
  places.push_back(std::move(place));
}

bool has_env_entry(const std::string& folder) {
  FolderLister dir = FolderLister::open(folder, RootLink::Refuse);
  while (const FolderEntry* e = dir.next()) {
    std::string name = lossy_utf8(e->name);
    if (name.size() >= 4 && name.starts_with(".env")) return true;
  }
  return false;
}

std::optional<std::string> canonical_file_of_record(const std::string& recorded, const std::string& admin) {
  const std::string_view value = trim(recorded);
  if (value.empty()) return std::nullopt;
  auto canonical = canonical_path(value.starts_with("/") ? std::string(value) : join_path(admin, std::string(value)));
  if (!canonical) return std::nullopt;
  return std::move(*canonical);
}

// Whether the worktree's ".git" file (itself no link) names a record of the repository `git_dir`
// (canonical) whose own "gitdir" leads back to that file: only then does git, run in the
// folder, read this repository and nothing else. When a read failed on the way, `unread`
// names it: then whether it leads back is not known.
bool leads_back(const std::string& folder, const std::string& git_dir, std::optional<std::string>& unread) {
  const std::string dot_git = join_path(folder, ".git");
  // A ".git" that is a link, or none, leads nowhere git would be held to; any other failure
  // is a read that failed.
  auto read_failed = [&](const std::string& path, int error) {
    struct stat st{};
    const bool link = error == ELOOP && reads::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (error != ENOENT && !link) unread = unread_text(path, error);
    return false;
  };
  auto text = read_outside_file(dot_git, kMaxGitFileBytes, FinalLink::Refuse);
  if (!text) return read_failed(dot_git, text.error());
  auto value = gitdir_value(*text);
  if (!value) return false;
  const std::string admin = value->starts_with("/") ? *value : join_path(folder, *value);
  auto admin_canonical = reads::realpath(admin.c_str(), nullptr);
  if (!admin_canonical) return read_failed(admin, errno);
  const std::string admin_dir(admin_canonical);
  std::free(admin_canonical);
  auto main = main_git_dir_of(admin_dir);
  if (!main || !paths_equal(*main, git_dir)) return false;
  const std::string gitdir_file = join_path(admin_dir, "gitdir");
  auto recorded = read_outside_file(gitdir_file, kMaxGitFileBytes, FinalLink::Refuse);
  if (!recorded) return read_failed(gitdir_file, recorded.error());
  auto recorded_canonical = canonical_file_of_record(*recorded, admin_dir);
  char* own = reads::realpath(dot_git.c_str(), nullptr);
  if (!own) return read_failed(dot_git, errno);
  const std::string own_path(own);
  std::free(own);
  return recorded_canonical && paths_equal(*recorded_canonical, own_path);
}

// A record not examined that the worktree folder `path` names through its ".git" file,
// when git lists it there without its own "gitdir" read (a record that is a link).
const RecordReading* odd_record_named_by(const std::string& path, const std::string& git_dir,
                                         const std::vector<RecordReading>& records) {
  auto admin = read_gitdir_file(join_path(path, ".git"));
  if (!admin || !paths_equal(parent_path(without_trailing_noise(*admin)), join_path(git_dir, "worktrees"))) return nullptr;
  const std::string name(file_name(without_trailing_noise(*admin)));
  for (const auto& r : records)
    if (r.name == name && r.state == RecordReading::State::not_examined) return &r;
  return nullptr;
}

// A worktree whose folder does not exist is prunable, whatever git's list says of a record
// it keeps (a locked one); when the prune passes its record by, that is said beside.
void folder_gone(WorktreeInfo& info, const PruneDecision& decision) {
  info.prunable = true;
  if (decision.prunable) return;
  info.prune_passes_by = info.locked ? std::string(kPrunePassesLocked) : std::string(kPrunePassesUnread);
}

WorktreeInfo examine(RepoGit& git, const PorcelainWorktree& entry, const std::string& git_dir,
                     const std::optional<std::string>& default_branch, const std::vector<RecordReading>& records) {
  WorktreeInfo info;
  info.path = lossy_utf8(entry.path);
  info.branch = entry.branch;
  info.head = entry.head;
  info.locked = entry.locked;
  // Not examined, so not known to be clean; git's prune is kept from it, so not offered.
  auto left_out = [&](std::string why, ReasonKind kind) {
    info.dirty = true;
    info.left_out = lossy_utf8(why);
    info.left_out_reason = FailureReason(kind);
    return info;
  };
  // Offered for a prune exactly when the prune would take it: the same reading decides.
  const PruneDecision decision = prune_decision(records, entry.path);
  if (decision.not_examined)
    return left_out(record_not_examined_text(*decision.not_examined), decision.not_examined->kind);
  // A record git places nowhere ("gitdir" relative or garbage) names no folder to look at.
  if (!entry.path.starts_with("/")) return left_out("gitdir não nomeia a pasta do worktree", ReasonKind::not_read);
  struct stat st{};
  if (reads::lstat(entry.path.c_str(), &st) != 0) {
    // Out of reach is not gone.
    if (auto why = why_not_gone(entry.path, errno)) {
      info.not_read = lossy_utf8(why->first);
      return left_out(std::move(why->first), why->second);
    }
    folder_gone(info, decision);
    return info;
  }
  if (!S_ISDIR(st.st_mode)) {
    folder_gone(info, decision);
    return info;
  }
  if (const RecordReading* odd = odd_record_named_by(entry.path, git_dir, records))
    return left_out(record_not_examined_text(*odd), odd->kind);
  info.exists = true;
  info.prunable = decision.prunable;
  // A folder without its ".git" file leads to no repository at all: said as such.
  if (struct stat dot{}; reads::lstat(join_path(entry.path, ".git").c_str(), &dot) != 0 && errno == ENOENT) {
    info.dirty = true;
    info.left_out = std::string(kNoGitFile);
    info.left_out_reason = FailureReason(ReasonKind::no_git_file);
    return info;
  }
  std::optional<std::string> unread;
  if (!leads_back(entry.path, git_dir, unread)) {
    if (unread) {
      info.not_read = lossy_utf8(*unread);
      return left_out(std::move(*unread), ReasonKind::not_read);
    }
    // Not looked at, so not known to be clean.
    info.dirty = true;
    info.left_out = ".git " + std::string(kLeadsToOtherRepository);
    info.left_out_reason = FailureReason(ReasonKind::other_repository);
    return info;
  }
  WorktreeGitState state = worktree_git_state(git.on(entry.path));
  info.no_commits = state.no_commits;
  info.dirty = state.dirty;
  info.changed_files = state.changed_files;
  if (state.status_failure) {
    // Shown as not read, never as changes the worktree may not have.
    info.status_not_read = lossy_utf8(*state.status_failure);
    info.status_not_read_reason = tool_failure_reason(git.program(), *state.status_failure);
  }
  if (state.head_failure) {
    // Which commit it is was not read: when it was made and whether it is merged stay unknown.
    info.head_not_read = lossy_utf8(*state.head_failure);
  } else if (state.no_commits) {
    info.merged = false;
  } else {
    if (auto out = git.text(GitPlace::folder(entry.path), {"log", "-1", "--format=%ct"}))
      info.last_commit_secs = parse_u64(trim(*out));
    if (default_branch) info.merged = is_merged(git, entry.path, *default_branch);
  }
  SeenSet seen;
  const SizeReading size = on_disk_size_dedup_read(entry.path, seen);
  info.size_bytes = size.bytes;
  if (size.unread_error != 0)
    info.size_not_read = "não foi possível ler tudo em " + info.path + ": " + CoreError::os_error_text(size.unread_error);
  info.has_env_files = has_env_entry(entry.path);
  return info;
}

std::optional<std::string> default_branch_of(RepoGit& git, const std::string& git_dir) {
  const GitPlace at = GitPlace::git_dir(git_dir);
  if (auto out = git.text(at, {"symbolic-ref", "-q", "--short", "refs/remotes/origin/HEAD"})) {
    std::string_view name = trim(*out);
    if (!name.empty()) return std::string(name);
  }
  for (const char* candidate : {"main", "master", "origin/main", "origin/master"})
    if (git.text(at, {"rev-parse", "--verify", "-q", std::string(candidate) + "^{commit}"})) return candidate;
  return std::nullopt;
}

}  // namespace

bool path_components_less(const std::string& a, const std::string& b) {
  return path_components(a) < path_components(b);
}

std::optional<std::string> read_gitdir_file(const std::string& path) {
  auto text = read_small_file(path);
  if (!text) return std::nullopt;
  auto value = gitdir_value(*text);
  if (!value) return std::nullopt;
  if (value->starts_with("/")) return value;
  std::string parent = parent_path(path);
  if (parent.empty()) return std::nullopt;
  return join_path(parent, *value);
}

std::optional<std::string> main_git_dir_of(const std::string& admin_dir) {
  const std::string parent = parent_path(without_trailing_noise(admin_dir));
  if (file_name(parent) != "worktrees") return std::nullopt;
  const std::string candidate = parent_path(parent);
  struct stat st{};
  if (candidate.empty() || reads::stat(join_path(candidate, "HEAD").c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return candidate;
}

std::string repo_display_name(const std::string& git_dir, const std::optional<std::string>& main_path) {
  const std::string& path = main_path ? *main_path : git_dir;
  std::string name = lossy_utf8(file_name(without_trailing_noise(path)));
  if (name.empty()) return lossy_utf8(path);
  while (name.ends_with(".git")) name.resize(name.size() - 4);
  return name;
}

WorktreeGitState worktree_git_state(const WorktreeGitRun& run) {
  WorktreeGitState state;
  // An unborn HEAD fails quietly; a git that failed says why.
  if (auto head = run({"rev-parse", "-q", "--verify", "HEAD"}); !head) {
    if (head.error().empty()) state.no_commits = true;
    else state.head_failure = head.error();
  }
  // git enters a submodule or a repository embedded in the worktree with a git of its own,
  // under the same rule on what it may start: what their configuration names (filters the
  // guards never saw) fails to start, and their uncommitted work still counts.
  auto status = run({"status", "--porcelain=v1", "--untracked-files=normal"});
  if (!status) {
    state.status_failure = status.error();
    state.dirty = true;
    return state;
  }
  state.changed_files = count_status_lines(*status);
  state.dirty = state.changed_files > 0;
  return state;
}

void find_git_repos(const std::string& folder, unsigned depth, std::set<std::string>& found,
                    std::unordered_set<std::string>& visited, std::vector<PlaceNotRead>* not_read) {
  if (depth >= kMaxSearchDepth) return;
  if (!visited.insert(folder).second) return;
  // A repository behind a read that failed may be one with worktrees: never taken as none.
  auto unread = [&](const std::string& path, int error) {
    if (not_read && error != ENOENT) add_place(*not_read, unread_place(path, error));
  };
  // The ".git" of a folder that cannot be entered fails for the folder's own reason: said
  // once, of the folder, when its listing fails too.
  std::optional<int> dot_git_error;
  const std::string dot_git = join_path(folder, ".git");
  struct stat st{};
  if (reads::lstat(dot_git.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      const std::string records = join_path(dot_git, "worktrees");
      struct stat rs{};
      if (reads::stat(records.c_str(), &rs) != 0) {
        unread(records, errno);
      } else if (S_ISDIR(rs.st_mode)) {
        if (char* canonical = reads::realpath(dot_git.c_str(), nullptr)) {
          found.insert(canonical);
          std::free(canonical);
        } else {
          unread(dot_git, errno);
        }
      }
    } else if (S_ISREG(st.st_mode)) {
      if (auto admin = read_gitdir_file(dot_git))
        if (auto main = main_git_dir_of(*admin))
          if (auto canonical = canonical_path(*main)) found.insert(*canonical);
    }
  } else if (errno != ENOTDIR) {  // a folder that is none: its listing below says so
    dot_git_error = errno;
  }
  FolderLister dir = FolderLister::open(folder, RootLink::Refuse);
  std::vector<std::string> subfolders;
  while (const FolderEntry* e = dir.next())
    if (e->kind == EntryKind::Folder) subfolders.emplace_back(e->name);
  if (dir.error() != 0 && dir.error() != ENOENT) unread(folder, dir.error());
  else if (dot_git_error) unread(dot_git, *dot_git_error);
  dir = FolderLister();
  for (const auto& raw : subfolders) {
    const std::string name = lossy_utf8(raw);
    if (name.starts_with(".") || name == "Library" || is_artifact_dir_name(name)) continue;
    find_git_repos(join_path(folder, raw), depth + 1, found, visited, not_read);
  }
}

namespace {

// The main worktree of a repository git did not list: the folder holding a ".git" folder
// (git's own rule for a repository that is not bare); nothing for any other git folder.
std::optional<std::string> main_path_by_name(const std::string& git_dir) {
  return file_name(git_dir) == ".git" ? std::optional(parent_path(git_dir)) : std::nullopt;
}

std::string git_dir_display_name(const std::string& git_dir) {
  return repo_display_name(git_dir, main_path_by_name(git_dir));
}

// A repository the scan did not look at, after git gave no answer in time (`stopped`).
WorktreeRepo not_examined(const std::string& git, const std::string& git_dir, const std::string& stopped) {
  WorktreeRepo repo;
  repo.git_dir = lossy_utf8(git_dir);
  repo.name = git_dir_display_name(git_dir);
  if (auto main = main_path_by_name(git_dir)) repo.main_path = lossy_utf8(*main);
  repo.unreadable = git_not_run_text(stopped);
  repo.unreadable_reason = tool_failure_reason(git, stopped);
  repo.not_examined = true;
  return repo;
}

}  // namespace

std::optional<WorktreeRepo> list_worktrees(const std::string& git, const std::string& git_dir,
                                           const GitSharedConfig* shared, GitPass* pass) {
  WorktreeRepo repo;
  repo.git_dir = lossy_utf8(git_dir);
  repo.name = git_dir_display_name(git_dir);
  if (auto main = main_path_by_name(git_dir)) repo.main_path = lossy_utf8(*main);
  auto unreadable = [&](std::string text, FailureReason reason) {
    repo.unreadable = lossy_utf8(text);
    repo.unreadable_reason = std::move(reason);
    return repo;
  };
  // A failed git run: it could not start, gave no answer, or answered with an error.
  auto git_failed = [&](std::string text) {
    FailureReason reason = tool_failure_reason(git, text);
    return unreadable(std::move(text), std::move(reason));
  };
  // A FIFO among git's own files would stall every run below until its limit.
  FolderLister held = FolderLister::open(git_dir, RootLink::Refuse);
  if (!held) return unreadable(CoreError::os_error_text(held.error()), failure_reason_of_errno(held.error()));
  if (auto bad = irregular_git_file(held.fd(), true)) {
    std::string text = irregular_git_file_text(*bad);
    FailureReason reason = failure_reason_of_text(text);
    return unreadable(std::move(text), std::move(reason));
  }
  // git's records as the prune reads them: what the scan offers for a prune, and what it
  // names as kept from one.
  auto records = read_worktree_records(held.fd());
  if (!records) {
    FailureReason reason = failure_reason_of_text(records.error());
    return unreadable(std::move(records).error(), std::move(reason));
  }
  for (const auto& r : *records)
    if (r.state == RecordReading::State::not_examined) repo.records_not_examined.push_back(r);
  held = FolderLister();
  auto guards = read_git_guards(git, git_dir, shared, pass);
  if (!guards) {
    FailureReason reason = git_guards_failure_reason(git, git_dir, guards.error());
    return unreadable(std::move(guards).error(), std::move(reason));
  }
  RepoGit run(git, std::move(*guards), pass);

  auto listing = run.text(GitPlace::git_dir(git_dir), {"worktree", "list", "--porcelain", "-z"});
  if (!listing) return git_failed(std::move(listing).error());
  auto parsed = parse_worktree_porcelain(*listing);
  // An answer that is not a listing is a failed git run, never a repository without worktrees.
  if (!parsed) return git_failed("git worktree list: " + std::string(kUnreadableAnswer));
  std::vector<PorcelainWorktree> entries = std::move(*parsed);
  if (entries.size() < 2) return std::nullopt;
  repo.main_path = entries.front().bare ? std::nullopt : std::optional(lossy_utf8(entries.front().path));
  repo.name = repo_display_name(git_dir, entries.front().bare ? std::nullopt : std::optional(entries.front().path));
  repo.default_branch = default_branch_of(run, git_dir);
  const std::string own_git_dir = canonical_path(git_dir).value_or(git_dir);
  std::vector<WorktreeInfo> infos(entries.size() - 1);
  tbb::parallel_for(std::size_t{1}, entries.size(), [&](std::size_t i) {
    infos[i - 1] = examine(run, entries[i], own_git_dir, repo.default_branch, *records);
  });
  if (auto failure = run.failure()) {
    repo.default_branch.reset();
    return git_failed(*failure);
  }
  std::stable_sort(infos.begin(), infos.end(),
                   [](const WorktreeInfo& a, const WorktreeInfo& b) { return a.size_bytes > b.size_bytes; });
  repo.worktrees = std::move(infos);
  for (const auto& w : repo.worktrees) {
    repo.total_bytes += w.size_bytes;
    if (w.prunable) ++repo.prunable_count;
  }
  return repo;
}

WorktreeScan scan_worktrees(const std::string& home, const std::vector<std::string>& extra_roots) {
  WorktreeScan scan;
  std::vector<std::string> texts;
  for (auto name : worktree_roots) texts.push_back("~/" + std::string(name));
  texts.insert(texts.end(), extra_roots.begin(), extra_roots.end());
  std::vector<std::string> roots;
  for (const auto& root : resolve_scan_roots(home, texts))
    if (root.exists) roots.push_back(root.path);
  for (const auto& r : roots) scan.roots.push_back(lossy_utf8(r));
  // A root that is there yet does not resolve (a link that leads nowhere or loops, a volume
  // not mounted, a read that failed) is no root without repositories: it is named.
  std::vector<std::string> candidates;
  for (auto name : project_roots) candidates.push_back(join_path(home, name));
  for (const auto& text : texts) candidates.push_back(expand_user_path(text, home));
  for (const auto& candidate : candidates) {
    char* resolved = reads::realpath(candidate.c_str(), nullptr);
    if (resolved) {
      std::free(resolved);
      continue;
    }
    const int error = errno;
    struct stat st{};
    const bool there = reads::lstat(candidate.c_str(), &st) == 0;
    if (error == ENOENT && !there) continue;  // no such root: nothing to read
    // A link that leads nowhere: what it names is not there (a disk not connected, say).
    if (error == ENOENT && S_ISLNK(st.st_mode))
      add_place(scan.not_read_places,
                {lossy_utf8(candidate), FailureReason(ReasonKind::missing), {},
                 "um link em " + lossy_utf8(candidate) + " não leva a lugar nenhum (um disco não conectado?)"});
    else
      add_place(scan.not_read_places, unread_place(candidate, error));
  }

  const ToolLookup found_git = find_git();
  if (found_git.fault) {
    scan.git_failure = found_git.fault->reason;
    scan.git_error = found_git.fault->text;
  }
  const auto word_places = [&scan] {
    scan.not_read.clear();
    for (const auto& place : scan.not_read_places) scan.not_read.push_back(place.text);
  };
  if (!found_git.found()) {
    word_places();
    return scan;
  }
  const std::optional<std::string>& git = found_git.path;
  std::set<std::string> found;
  std::unordered_set<std::string> visited;
  for (const auto& root : roots) find_git_repos(root, 0, found, visited, &scan.not_read_places);
  word_places();
  std::vector<std::string> ordered(found.begin(), found.end());
  std::stable_sort(ordered.begin(), ordered.end(), path_components_less);
  GitPass pass;
  if (!ordered.empty()) ask_git_exec_path(*git, pass);
  // What every repository shares of git's configuration is listed once for them all.
  const auto shared = ordered.empty() || pass.stopped() ? std::nullopt : read_shared_git_config(*git, &pass);
  const std::string home_folder = canonical_path(home).value_or(home);
  for (const auto& git_dir : ordered) {
    // Locks this application left on the records of a repository of the user's own, when
    // killed while git pruned it, would show its worktrees locked.
    if (auto held = hold_folder(home_folder, git_dir)) clear_leftover_locks(held->fd());
    if (auto stopped = pass.stopped()) {
      scan.repos.push_back(not_examined(*git, git_dir, *stopped));
      ++scan.not_examined_count;
    } else if (auto repo = list_worktrees(*git, git_dir, shared ? &*shared : nullptr, &pass)) {
      scan.repos.push_back(std::move(*repo));
    }
  }
  if (auto stopped = pass.stopped()) {
    scan.git_stopped_reason = tool_failure_reason(*git, *stopped);
    scan.git_stopped = lossy_utf8(file_name(*git)) + ": " + *stopped;
  }
  std::stable_sort(scan.repos.begin(), scan.repos.end(),
                   [](const WorktreeRepo& a, const WorktreeRepo& b) { return a.total_bytes > b.total_bytes; });
  scan.git_available = true;
  for (const auto& repo : scan.repos) {
    scan.count += static_cast<std::uint32_t>(repo.worktrees.size());
    scan.total_bytes += repo.total_bytes;
  }
  return scan;
}

CoreResult<WorktreeScan> scan_worktrees_worker(const std::vector<std::string>& extra_roots) {
  auto home = home_dir();
  if (!home) return err(home.error());
  return scan_worktrees(*home, extra_roots);
}

namespace {
Json optional_text(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
}  // namespace

Json to_json(const WorktreeInfo& info) {
  Json out = Json::object();
  out["path"] = info.path;
  out["branch"] = optional_text(info.branch);
  out["head"] = optional_text(info.head);
  out["exists"] = info.exists;
  out["size_bytes"] = info.size_bytes;
  out["last_commit_secs"] = info.last_commit_secs ? Json(*info.last_commit_secs) : Json(nullptr);
  out["dirty"] = info.dirty;
  out["changed_files"] = info.changed_files;
  out["status_not_read"] = optional_text(info.status_not_read);
  out["status_not_read_reason"] = info.status_not_read_reason ? to_json(*info.status_not_read_reason) : Json(nullptr);
  out["no_commits"] = info.no_commits;
  out["merged"] = info.merged ? Json(*info.merged) : Json(nullptr);
  out["locked"] = info.locked;
  out["prunable"] = info.prunable;
  out["prune_passes_by"] = optional_text(info.prune_passes_by);
  out["has_env_files"] = info.has_env_files;
  out["left_out"] = optional_text(info.left_out);
  out["left_out_reason"] = info.left_out_reason ? to_json(*info.left_out_reason) : Json(nullptr);
  out["not_read"] = optional_text(info.not_read);
  out["size_not_read"] = optional_text(info.size_not_read);
  out["head_not_read"] = optional_text(info.head_not_read);
  return out;
}

Json to_json(const WorktreeRepo& repo) {
  Json out = Json::object();
  out["name"] = repo.name;
  out["main_path"] = optional_text(repo.main_path);
  out["git_dir"] = repo.git_dir;
  out["default_branch"] = optional_text(repo.default_branch);
  Json list = Json::array();
  for (const auto& w : repo.worktrees) list.push_back(to_json(w));
  out["worktrees"] = std::move(list);
  out["total_bytes"] = repo.total_bytes;
  out["prunable_count"] = repo.prunable_count;
  out["unreadable"] = optional_text(repo.unreadable);
  out["unreadable_reason"] = repo.unreadable_reason ? to_json(*repo.unreadable_reason) : Json(nullptr);
  out["not_examined"] = repo.not_examined;
  out["records_not_examined"] = records_json(repo.records_not_examined);
  return out;
}

Json to_json(const WorktreeScan& scan) {
  Json out = Json::object();
  out["git_available"] = scan.git_available;
  Json repos = Json::array();
  for (const auto& r : scan.repos) repos.push_back(to_json(r));
  out["repos"] = std::move(repos);
  out["count"] = scan.count;
  out["total_bytes"] = scan.total_bytes;
  out["roots"] = scan.roots;
  out["git_failure"] = scan.git_failure ? to_json(*scan.git_failure) : Json(nullptr);
  out["git_error"] = optional_text(scan.git_error);
  out["git_stopped"] = optional_text(scan.git_stopped);
  out["git_stopped_reason"] = scan.git_stopped_reason ? to_json(*scan.git_stopped_reason) : Json(nullptr);
  out["not_examined_count"] = scan.not_examined_count;
  // Beside the scan's own fields only when something was not read: the engine's words, and
  // each place with its kind, which the interface words in its language.
  if (!scan.not_read.empty()) out["not_read"] = scan.not_read;
  if (!scan.not_read_places.empty()) {
    Json places = Json::array();
    for (const auto& place : scan.not_read_places) {
      Json one = Json::object();
      one["path"] = place.path;
      one["reason_kind"] = std::string(reason_kind_name(place.reason.kind));
      one["detail"] = place.detail.empty() ? Json(nullptr) : Json(place.detail);
      places.push_back(std::move(one));
    }
    out["not_read_places"] = std::move(places);
  }
  return out;
}

}  // namespace nimbra
