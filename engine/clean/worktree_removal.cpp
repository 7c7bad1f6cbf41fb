#include "engine/clean/worktree_removal.h"
#include "platform/file_reads.h"

#include <sys/stat.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include "engine/clean/git_folders.h"
#include "engine/clean/git_output.h"
#include "engine/clean/git_runner.h"
#include "engine/clean/tool_runner.h"
#include "engine/clean/worktree_records.h"
#include "engine/clean/worktree_scan.h"
#include "engine/core/failure_reason.h"
#include "engine/core/folder_lister.h"
#include "engine/core/outside_file.h"
#include "engine/core/paths.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"
#include "engine/trash/held_move.h"
#include "engine/trash/move_batch.h"
#include "engine/trash/trash.h"

namespace nimbra {
namespace {

constexpr std::string_view kNotWorktree = "não é um worktree do git";
constexpr std::string_view kNotRepoWithWorktrees = "não é um repositório com worktrees";
constexpr std::string_view kIsMain = "é o worktree principal do repositório";
constexpr std::string_view kLocked = "está travado (git worktree lock)";
constexpr std::string_view kDirty = "tem alterações não commitadas";
constexpr std::string_view kHasSubmodules = "tem submódulos (o git não remove worktrees assim)";
constexpr std::string_view kRecordNotFound = "o registro do git deste worktree não está no repositório";
constexpr std::string_view kRecordStayed = "o registro do git ficou no repositório";

std::string canonical_or_given(const std::string& path) {
  auto canonical = canonical_path(path);
  return canonical ? *canonical : path;
}

struct ComponentsLess {
  bool operator()(const std::string& a, const std::string& b) const { return path_components_less(a, b); }
};

// Whether the worktree holds a submodule whose repository removing it would lose, as git's
// own `worktree remove` judges: its record keeps submodule repositories ("modules"), or its
// index names a submodule checked out with a ".git" of its own.
Result<bool, std::string> holds_submodules(const WorktreeGitRun& run, int worktree, const std::string& admin) {
  struct stat st{};
  if (reads::lstat(join_path(admin, "modules").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  auto staged = run({"ls-files", "--stage", "-z"});
  if (!staged) return err(std::move(staged).error());
  for (const auto& sub : gitlink_paths(*staged))
    if (reads::fstatat(worktree, (sub + "/.git").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  return false;
}

// git's record of a worktree (<main>/worktrees/<name>) as found from its repository held
// open: the folder holding it and the record itself, by their own types.
struct WorktreeRecord {
  std::string path;
  ItemIdentity parent;
  struct stat st{};
};

Result<WorktreeRecord, std::string> find_worktree_record(const HeldFolder& repo, const std::string& main,
                                                         const std::string& admin) {
  const std::string name(file_name(admin));
  FolderLister records = FolderLister::open_at(repo.fd(), "worktrees");
  struct stat parent{};
  WorktreeRecord record;
  // The record the worktree's ".git" file names must be that entry, not one reached otherwise.
  struct stat named{};
  if (!records || reads::fstat(records.fd(), &parent) != 0 ||
      reads::fstatat(records.fd(), name.c_str(), &record.st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(record.st.st_mode) ||
      reads::stat(admin.c_str(), &named) != 0 || identity_of(named) != identity_of(record.st))
    return err(std::string(kRecordNotFound));
  record.path = join_path(join_path(main, "worktrees"), name);
  record.parent = identity_of(parent);
  return record;
}

// Why the record `name` in "worktrees" of the open git folder `repo` could not go to the
// Trash with its worktree: taking it out of "worktrees" needs that folder written, and a
// folder moved elsewhere is itself written (its ".."). Nothing when it can.
std::optional<std::string> unmovable_record(int repo, const std::string& name) {
  FolderLister records = FolderLister::open_at(repo, "worktrees");
  FolderLister record = records ? records.open_child(name.c_str()) : FolderLister();
  const int error = !records ? records.error()
                    : reads::faccessat(records.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0 ? errno
                    : !record ? record.error()
                    : reads::faccessat(record.fd(), ".", W_OK, AT_EACCESS) != 0 ? errno
                                                                               : 0;
  if (error == 0) return std::nullopt;
  return "o registro do git não iria para a Lixeira com ele: " + CoreError::os_error_text(error);
}

// The records, other than `own`, whose worktree lies inside the worktree `folder` (canonical;
// `given` as the user named it): they go to the Trash with it. Read before anything moves,
// by the path each names and by where that path leads.
std::vector<std::string> records_inside(int repo, const std::string& own, const std::string& folder,
                                        const std::string& given) {
  std::vector<std::string> out;
  auto records = read_worktree_records(repo);
  if (!records) return out;
  auto within = [](const std::string& path, const std::string& dir) {
    return paths_equal(path, dir) || path_is_inside(path, dir);
  };
  for (const auto& r : *records) {
    if (r.name == own || r.worktree.empty()) continue;
    const auto resolved = canonical_path(r.worktree);
    if (within(r.worktree, folder) || within(r.worktree, given) || (resolved && within(*resolved, folder)))
      out.push_back(r.name);
  }
  return out;
}

// The records of worktrees that went to the Trash inside a moved one are not gone: kept
// from git's prune (locked) whatever their folder reads as now, by the dry run and the real
// run alike.
void keep_moved_along(std::vector<RecordReading>& records, const std::set<std::string>& names) {
  for (auto& r : records)
    if (names.count(r.name) && r.state != RecordReading::State::locked) {
      r.state = RecordReading::State::there;
      r.why.clear();
    }
}

// What git's prune answered, the git folder whose records it pruned (the one a "commondir"
// names, when there is one, else the folder it ran in), those records as read here before
// it ran, and after a real run the records no longer there once git had ended, with the
// fault that failed it whatever git answered (a change while it ran, a write refused).
struct Pruned {
  CommandOutput out;
  std::string repo;  // canonical
  std::vector<RecordReading> records;
  std::vector<std::string> deleted = {};
  std::optional<std::string> fault = {};
  std::vector<std::string> locks_left = {};  // when git was stopped at its limit
};

// The records of `records` no longer in the "worktrees" of the open git folder `git_dir`;
// none when that cannot be listed (nothing is said deleted that was not seen gone).
std::vector<std::string> records_deleted(int git_dir, const std::vector<RecordReading>& records) {
  std::vector<std::string> now;
  // git takes "worktrees" away once it pruned its last record.
  FolderLister worktrees = FolderLister::open_at(git_dir, "worktrees");
  if (!worktrees && worktrees.error() != ENOENT) return {};
  if (worktrees) {
    while (const FolderEntry* e = worktrees.next()) now.emplace_back(e->name);
    if (worktrees.error() != 0) return {};
  }
  std::vector<std::string> out;
  for (const auto& r : records)
    if (std::find(now.begin(), now.end(), r.name) == now.end()) out.push_back(r.name);
  return out;
}

// git's prune of the git folder `dir` (canonical, inside `home`), run in that folder held
// open (`held`, or held here) and held to it and its common folder; fails when either is
// not the folder held once git is done, something changed there while it ran, or git was
// kept from writing through a link. git deletes the record of a worktree it could not
// reach as one whose folder is gone: every record not read as gone here is locked with
// git's own lock for the run's length (a dry run only reads, and locks nothing), and the
// run is refused, dry or real, where a lock could not be set or a record git is to delete
// could not be deleted whole. git runs as one of the `pass`'s runs.
Result<Pruned, std::string> prune_held(GitPass& pass, const std::string& git, const Result<GitGuards, std::string>& guards,
                                       const std::string& home, const std::string& dir,
                                       const std::vector<std::string>& args, bool dry_run,
                                       std::optional<HeldFolder> held = std::nullopt,
                                       const std::set<std::string>& moved_along = {}) {
  auto target = hold_git_for_writing(home, dir, std::move(held));
  if (!target) return err(std::move(target).error());
  if (!guards) return err(guards.error());
  auto records = read_worktree_records(records_git_dir(*target));
  if (!records) return err(std::move(records).error());
  keep_moved_along(*records, moved_along);
  std::optional<KeptRecords> kept;
  // git's prune deletes every record whose folder it does not find: those read as gone.
  auto locks = KeptRecords::keep(records_git_dir(*target), *records, gone_records(*records), dry_run);
  if (!locks) return err(std::move(locks).error());
  if (!dry_run) kept.emplace(std::move(*locks));
  CommandSpec spec = dry_run ? git_command(git, *guards, GitPlace::held_git_dir(target->dir.held.fd()), args)
                             : git_write_command(git, *guards, *target, args);
  auto out = pass.run(spec, std::chrono::seconds(kGitLimitSecs));
  // git has ended (its group is killed on a time-out): the records may be unlocked.
  kept.reset();
  Pruned pruned{out ? std::move(*out) : CommandOutput{}, target->common ? target->common->path : target->dir.path,
                std::move(*records)};
  // What git took away is said whatever else it answered.
  if (!dry_run) pruned.deleted = records_deleted(records_git_dir(*target), pruned.records);
  if (!out) {
    if (tool_failure_reason(git, out.error()).kind == ReasonKind::timed_out) pruned.locks_left = locks_left(*target);
    pruned.fault = std::move(out).error();
    return pruned;
  }
  // A dry run writes nothing, so nothing it says is a write the system refused: its
  // "Permission denied" is git's reason for a record it could not read.
  pruned.fault = git_write_fault(*target, dry_run ? std::string() : pruned.out.stdout + "\n" + pruned.out.stderr);
  return pruned;
}

// Why the prune failed: a fault whatever git answered, else git's own failure.
std::optional<std::string> prune_failure(const Pruned& pruned) {
  if (pruned.fault) return pruned.fault;
  if (!pruned.out.success) return std::string(trim(pruned.out.stderr));
  return std::nullopt;
}

// The records the prune named: a dry run's, those git lists that were read as gone (its
// own dry run lists those of worktrees it could not reach too, which the real run keeps
// from it); a real run's, those git named that it did take away, then any it took away
// unnamed, so that a run git failed on still says what went.
std::vector<std::string> pruned_names(const Pruned& pruned, bool dry_run) {
  std::vector<std::string> named = parse_worktree_prune_output(pruned.out.stdout + "\n" + pruned.out.stderr);
  const std::vector<std::string> kept_to = dry_run ? gone_records(pruned.records) : pruned.deleted;
  auto among = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  std::erase_if(named, [&](const std::string& name) { return !among(kept_to, name); });
  if (!dry_run)
    for (const auto& name : pruned.deleted)
      if (!among(named, name)) named.push_back(name);
  // In the records' order, whatever order git went through them in: as a dry run names them.
  std::vector<std::string> ordered;
  for (const auto& r : pruned.records)
    if (among(named, r.name)) ordered.push_back(r.name);
  return ordered;
}

std::vector<RecordReading> not_examined_of(const std::vector<RecordReading>& records) {
  std::vector<RecordReading> out;
  for (const auto& r : records)
    if (r.state == RecordReading::State::not_examined) out.push_back(r);
  return out;
}

std::string git_dir_display_name(const std::string& dir) {
  return repo_display_name(dir, file_name(dir) == ".git" ? std::optional(parent_path(dir)) : std::nullopt);
}

// The records of the repository `repo` (canonical) a prune took away, or would, and those it
// was kept from; one entry per repository, whichever git folder led there.
void add_pruned_records(RemoveWorktreesReport& report, const std::string& repo, std::vector<std::string> stale,
                        std::vector<RecordReading> not_examined) {
  const std::string shown = lossy_utf8(repo);
  for (const auto& r : report.pruned_records)
    if (r.git_dir == shown) return;
  report.pruned_records.push_back(PrunedRepo{shown, git_dir_display_name(repo), std::move(stale), std::move(not_examined)});
}

// The refusal of a worktree whose changes git could not tell: `not_read` {path,
// reason_kind of git's failure, tool "git", detail: git's own words}.
ApiError git_state_not_read(const std::string& git, const std::string& path, const std::string& failure) {
  ApiError record = err_not_read(path);
  record.message = path + ": o git não disse se há alterações não commitadas: " + failure;
  const FailureReason reason = tool_failure_reason(git, failure);
  record.params["reason_kind"] = std::string(reason_kind_name(reason.kind));
  record.params["tool"] = reason.tool;
  record.params["detail"] = failure;
  return record;
}

}  // namespace

ApiError worktree_error(std::string_view code, std::string_view reason, std::string_view path) {
  return api_error_with_param(api_error_new(std::string(code), std::string(path) + ": " + std::string(reason)), "path",
                              std::string(path));
}

ApiError err_git_unavailable() {
  return api_error_new("git_unavailable", "git não encontrado (instale as Command Line Tools do Xcode)");
}

ApiError err_git_lookup_failed(const ToolFault& fault) {
  ApiError record = api_error_new("git_lookup_failed", "não foi possível saber se o git está instalado: " + fault.text);
  record = api_error_with_param(std::move(record), "reason_kind", std::string(reason_kind_name(fault.reason.kind)));
  record = api_error_with_param(std::move(record), "tool", fault.reason.tool);
  return api_error_with_param(std::move(record), "detail", fault.text);
}

Result<AcceptedWorktree, ApiError> check_removable_worktree(const std::string& home, const std::string& path) {
  if (path.empty() || path.front() != '/') return err(err_path_not_absolute(path));
  struct stat own{};
  if (reads::lstat(std::string(without_trailing_noise(path)).c_str(), &own) != 0) return err(err_no_longer_exists(path));
  if (!S_ISDIR(own.st_mode))
    return err(api_error_with_param(api_error_new("not_a_directory", path + " não é um diretório real"), "path", path));
  auto canonical = canonical_path(path);
  if (!canonical) return err(err_no_longer_exists(path));
  const std::string& folder = *canonical;
  const std::string home_folder = canonical_or_given(home);
  if (!path_is_inside(folder, home_folder) || paths_equal(folder, home_folder) ||
      path_is_inside(folder, join_path(home_folder, "Library")))
    return err(err_outside_home(path));
  const std::string dot_git = join_path(folder, ".git");
  struct stat git_st{};
  if (reads::lstat(dot_git.c_str(), &git_st) != 0) return err(worktree_error("not_a_worktree", kNotWorktree, path));
  if (S_ISDIR(git_st.st_mode)) return err(worktree_error("worktree_is_main", kIsMain, path));
  if (!S_ISREG(git_st.st_mode)) return err(worktree_error("not_a_worktree", kNotWorktree, path));
  auto admin = read_gitdir_file(dot_git);
  if (!admin) return err(worktree_error("not_a_worktree", kNotWorktree, path));
  auto main_git = main_git_dir_of(*admin);
  if (!main_git) return err(worktree_error("not_a_worktree", kNotWorktree, path));
  // git reads these before anything else: a FIFO among them would stall the dirty check.
  FolderLister record;
  for (const std::string& dir : {*admin, *main_git}) {
    FolderLister held = FolderLister::open(dir, RootLink::Refuse);
    // A folder git keeps that cannot be read says nothing of whether this is a worktree.
    if (!held && held.error() != ENOENT && held.error() != ENOTDIR) return err(err_not_read(path));
    if (!held) return err(worktree_error("not_a_worktree", kNotWorktree, path));
    if (auto bad = irregular_git_file(held.fd(), false)) {
      if (is_own_git_file(*bad)) return err(worktree_error("not_a_worktree", kNotWorktree, path));
      // Anything else git may open there: the worktree is git's, and git would wait on it.
      const std::string text = irregular_git_file_text(join_path(dir, *bad));
      ApiError refused = err_not_read(path);
      refused.message = path + ": " + text;
      refused.params["reason_kind"] = std::string(reason_kind_name(ReasonKind::not_a_file));
      refused.params["detail"] = text;
      return err(std::move(refused));
    }
    if (dir == *admin) record = std::move(held);
  }
  // The repository's own record of where this worktree lives must lead back here: a copied
  // worktree folder points at a record that belongs to another folder. A relative one (as
  // a later git writes it, worktree.useRelativePaths) is relative to the record, reached
  // from the record held open, not by its path again.
  auto recorded = read_outside_file_at(record.fd(), "gitdir", 1u << 16, FinalLink::Refuse);
  if (!recorded) return err(worktree_error("not_a_worktree", kNotWorktree, path));
  const std::string named(trim(*recorded));
  bool leads_here = false;
  if (named.starts_with('/')) {
    auto recorded_canonical = canonical_path(named);
    leads_here = recorded_canonical && paths_equal(*recorded_canonical, dot_git);
  } else if (!named.empty() && named.find('\0') == std::string::npos) {
    struct stat there{};
    leads_here = reads::fstatat(record.fd(), named.c_str(), &there, 0) == 0 && there.st_dev == git_st.st_dev &&
                 there.st_ino == git_st.st_ino;
  }
  if (!leads_here) return err(worktree_error("not_a_worktree", kNotWorktree, path));
  const std::string main = canonical_or_given(*main_git);
  if (paths_equal(parent_path(main), folder) || path_is_inside(main, folder))
    return err(worktree_error("worktree_is_main", kIsMain, path));
  // A lock this application left behind, killed while git pruned, locks nothing.
  if (auto repo = hold_folder(home_folder, main)) clear_leftover_locks(repo->fd());
  struct stat lock{};
  if (reads::stat(join_path(*admin, "locked").c_str(), &lock) == 0) return err(worktree_error("worktree_locked", kLocked, path));
  return AcceptedWorktree{folder, main, *admin};
}

CoreResult<RemoveWorktreesReport> remove_worktrees_core(const std::vector<std::string>& paths, bool allow_dirty,
                                                        bool dry_run) {
  auto home = home_dir();
  if (!home) return err(home.error());
  const ToolLookup found_git = find_git();
  if (found_git.fault) return err(CoreError::from_api(err_git_lookup_failed(*found_git.fault)));
  if (!found_git.found()) return err(CoreError::from_api(err_git_unavailable()));
  const std::optional<std::string>& git = found_git.path;
  const std::string home_folder = canonical_or_given(*home);
  // A git that no longer answers costs the removal one limit, not one per worktree.
  GitPass pass;
  ask_git_exec_path(*git, pass);

  RemoveWorktreesReport report;
  report.dry_run = dry_run;
  std::unordered_set<std::string> handled;
  std::map<std::string, Result<GitGuards, std::string>, ComponentsLess> guards;
  auto guards_of = [&](const std::string& main) -> const Result<GitGuards, std::string>& {
    auto it = guards.find(main);
    if (it == guards.end()) it = guards.emplace(main, read_git_guards(*git, main, nullptr, &pass)).first;
    return it->second;
  };
  std::set<std::string, ComponentsLess> to_prune;
  std::set<std::string, ComponentsLess> dry_run_repos;
  // Of each repository, the records a dry run's worktrees would take to the Trash.
  std::map<std::string, std::set<std::string>, ComponentsLess> moved_records;
  std::set<std::string, ComponentsLess> keep_records;
  // Of each repository, the records of worktrees inside those moved.
  std::map<std::string, std::set<std::string>, ComponentsLess> moved_along;
  MoveBatch worktrees(home_folder);
  MoveBatch records(home_folder);
  auto inside_home = [&](const std::string& dir) {
    return path_is_inside(dir, home_folder) && !paths_equal(dir, home_folder);
  };
  for (const auto& path : paths) {
    if (!handled.insert(path).second) continue;
    auto accepted = check_removable_worktree(*home, path);
    if (!accepted) {
      report.rejected.push_back(std::move(accepted).error());
      continue;
    }
    // Everything below looks at, and moves, this folder: reached from the home folder
    // without links, never looked up again by path.
    auto held = hold_folder(home_folder, accepted->folder);
    if (!held) {
      report.errors.push_back(path + ": " + held.error());
      continue;
    }
    // git's record of the worktree goes to the Trash with it (a part of the same undo), so
    // that putting the folder back brings back a worktree git knows. Only a repository of
    // the user's own is touched, held open from the home folder, and only when none of
    // git's folders in it leads elsewhere, its common folder included (the prune after the
    // move runs there too).
    std::optional<WorktreeRecord> record;
    if (inside_home(accepted->main_git)) {
      auto repo = hold_git_for_writing(home_folder, accepted->main_git);
      if (!repo) {
        report.errors.push_back(path + ": " + repo.error());
        continue;
      }
      auto found = find_worktree_record(repo->dir.held, accepted->main_git, accepted->admin);
      if (!found) {
        report.errors.push_back(path + ": " + found.error());
        continue;
      }
      // A record left behind would make the move half an undo: refused before anything
      // moves, by the dry run as by the real one.
      const std::string name(file_name(found->path));
      if (auto why = unmovable_record(repo->dir.held.fd(), name)) {
        report.errors.push_back(path + ": " + *why);
        continue;
      }
      for (auto& inside : records_inside(records_git_dir(*repo), name, accepted->folder, path))
        moved_along[accepted->main_git].insert(std::move(inside));
      record = std::move(*found);
    }
    const auto& repo_guards = guards_of(accepted->main_git);
    if (!repo_guards) {
      report.errors.push_back(path + ": " + repo_guards.error());
      continue;
    }
    auto run = [&](const std::vector<std::string>& args) {
      return run_git(*git, *repo_guards, GitPlace::held_folder(held->fd()), args, &pass);
    };
    auto submodules = holds_submodules(run, held->fd(), accepted->admin);
    if (!submodules) {
      report.errors.push_back(path + ": " + submodules.error());
      continue;
    }
    if (*submodules) {
      report.rejected.push_back(worktree_error("worktree_has_submodules", kHasSubmodules, path));
      continue;
    }
    WorktreeGitState state = worktree_git_state(run);
    // A git that failed or gave no answer told nothing of the worktree's changes.
    if (state.status_failure && !allow_dirty) {
      report.rejected.push_back(git_state_not_read(*git, path, *state.status_failure));
      continue;
    }
    if (state.dirty && !allow_dirty) {
      report.rejected.push_back(api_error_with_param(worktree_error("worktree_dirty", kDirty, path), "count",
                                                     std::to_string(state.changed_files)));
      continue;
    }
    SeenSet seen;
    const std::uint64_t size = on_disk_size_dedup(accepted->folder, seen);
    if (dry_run) {
      report.total_bytes += size;
      report.trashed.push_back(path);
      dry_run_repos.insert(accepted->main_git);
      if (record) moved_records[accepted->main_git].insert(std::string(file_name(record->path)));
      continue;
    }
    HeldMoveOptions options;
    options.check = only_entry_checked(held->st);
    worktrees.add(accepted->folder, std::move(options),
                  [&, path, size, folder = accepted->folder, main = accepted->main_git,
                   record = std::move(record)](MoveBatch::Moved moved) {
                    if (!moved) {
                      report.errors.push_back(path + ": " + moved.error().text);
                      return;
                    }
                    report.total_bytes += size;
                    report.trashed.push_back(path);
                    to_prune.insert(main);
                    if (!record) return;
                    HeldMoveOptions part;
                    part.parent = record->parent;
                    part.check = only_entry_checked(record->st);
                    part.part_of = folder;
                    records.add(record->path, std::move(part), [&, path, main](MoveBatch::Moved moved_record) {
                      // The record left in place must not be pruned: with it, putting the
                      // folder back still gives a worktree.
                      if (moved_record) return;
                      report.errors.push_back(path + ": " + std::string(kRecordStayed) + ": " + moved_record.error().text);
                      keep_records.insert(main);
                    });
                  });
  }
  // The worktrees go together once all are checked, then the records of those that went:
  // their notes for undo share flushes.
  worktrees.run();
  records.run();
  // What the prune would take away, read as the real run reads it before git runs: the
  // records whose folder is proven gone (those of the worktrees named go to the Trash).
  for (const auto& main : dry_run_repos) {
    // What would keep the real run's prune from running keeps this one too.
    auto failed = [&](const std::string& text) {
      report.errors.push_back("git worktree prune (" + lossy_utf8(main) + "): " + text);
    };
    if (!inside_home(main)) continue;  // never pruned: nothing to name
    auto target = hold_git_for_writing(home_folder, main);
    if (!target) {
      failed(target.error());
      continue;
    }
    auto read = read_worktree_records(records_git_dir(*target));
    if (!read) {
      failed(read.error());
      continue;
    }
    // The records of the worktrees named go to the Trash with them before git runs.
    std::erase_if(*read, [&](const RecordReading& r) {
      auto named = moved_records.find(main);
      return named != moved_records.end() && named->second.count(r.name) > 0;
    });
    keep_moved_along(*read, moved_along[main]);
    if (auto locks = KeptRecords::keep(records_git_dir(*target), *read, gone_records(*read), /*dry_run=*/true); !locks) {
      failed(locks.error());
      continue;
    }
    const std::string repo = target->common ? target->common->path : target->dir.path;
    add_pruned_records(report, repo, gone_records(*read), not_examined_of(*read));
  }
  for (const auto& main : to_prune) {
    if (keep_records.count(main)) continue;
    const std::string shown = lossy_utf8(main);
    auto failed = [&](const std::string& text) { report.errors.push_back("git worktree prune (" + shown + "): " + text); };
    // git rewrites the records under this folder: only a repository of the user's own.
    if (!inside_home(main)) {
      failed(err_outside_home(shown).message);
      continue;
    }
    auto pruned = prune_held(pass, *git, guards_of(main), home_folder, main, {"worktree", "prune", "-v"}, false,
                             std::nullopt, moved_along[main]);
    if (!pruned) {
      failed(pruned.error());
      continue;
    }
    std::vector<std::string> stale = pruned_names(*pruned, false);
    report.locks_left.insert(report.locks_left.end(), pruned->locks_left.begin(), pruned->locks_left.end());
    if (auto failure = prune_failure(*pruned)) {
      failed(*failure);
      // What git did take away before it failed is said all the same.
      if (!stale.empty()) add_pruned_records(report, pruned->repo, std::move(stale), not_examined_of(pruned->records));
      continue;
    }
    if (std::string name = lossy_utf8(pruned->repo);
        std::find(report.pruned_repos.begin(), report.pruned_repos.end(), name) == report.pruned_repos.end())
      report.pruned_repos.push_back(std::move(name));
    add_pruned_records(report, pruned->repo, std::move(stale), not_examined_of(pruned->records));
  }
  // In path order, whichever repository named another in its "commondir".
  std::stable_sort(report.pruned_repos.begin(), report.pruned_repos.end(), path_components_less);
  std::stable_sort(report.pruned_records.begin(), report.pruned_records.end(),
                   [](const PrunedRepo& a, const PrunedRepo& b) { return path_components_less(a.git_dir, b.git_dir); });
  return report;
}

CoreResult<RemoveWorktreesReport> remove_worktrees_worker(const std::vector<std::string>& paths, bool allow_dirty,
                                                          bool dry_run) {
  return run_recorded_trash_action(
      dry_run, "projects", [&] { return remove_worktrees_core(paths, allow_dirty, dry_run); },
      [](const CoreResult<RemoveWorktreesReport>& r) { return r ? r->total_bytes : std::uint64_t{0}; });
}

CoreResult<PruneWorktreesReport> prune_worktrees_worker(const std::vector<std::string>& git_dirs, bool dry_run) {
  auto home = home_dir();
  if (!home) return err(home.error());
  const ToolLookup found_git = find_git();
  if (found_git.fault) return err(CoreError::from_api(err_git_lookup_failed(*found_git.fault)));
  if (!found_git.found()) return err(CoreError::from_api(err_git_unavailable()));
  const std::optional<std::string>& git = found_git.path;
  const std::string home_folder = canonical_or_given(*home);
  // A git that no longer answers costs the prune one limit, not one per repository.
  GitPass pass;
  ask_git_exec_path(*git, pass);

  PruneWorktreesReport report;
  report.dry_run = dry_run;
  std::unordered_set<std::string> accepted;
  for (const auto& text : git_dirs) {
    if (text.empty() || text.front() != '/') {
      report.rejected.push_back(err_path_not_absolute(text));
      continue;
    }
    auto canonical = canonical_path(text);
    if (!canonical) {
      report.rejected.push_back(err_no_longer_exists(text));
      continue;
    }
    const std::string& dir = *canonical;
    if (!path_is_inside(dir, home_folder) || paths_equal(dir, home_folder)) {
      report.rejected.push_back(err_outside_home(text));
      continue;
    }
    auto held = hold_folder(home_folder, dir);
    if (!held) {
      report.errors.push_back(text + ": " + held.error());
      continue;
    }
    struct stat head{};
    struct stat worktrees{};
    // Links are not followed: a "worktrees" that is one gets past here only to be refused
    // with its own reason before git runs.
    if (reads::fstatat(held->fd(), "HEAD", &head, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(head.st_mode) ||
        reads::fstatat(held->fd(), "worktrees", &worktrees, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISDIR(worktrees.st_mode) || S_ISLNK(worktrees.st_mode))) {
      report.rejected.push_back(worktree_error("not_a_worktree", kNotRepoWithWorktrees, text));
      continue;
    }
    if (!accepted.insert(dir).second) continue;
    std::vector<std::string> args = {"worktree", "prune", "-v"};
    if (dry_run) args.push_back("--dry-run");
    auto pruned =
        prune_held(pass, *git, read_git_guards(*git, dir, nullptr, &pass), home_folder, dir, args, dry_run, std::move(*held));
    if (!pruned) {
      report.errors.push_back(text + ": " + pruned.error());
      continue;
    }
    // The records named are those of the repository git pruned, which is the one asked for
    // unless its "commondir" names another: that one is answered, once.
    std::vector<std::string> stale = pruned_names(*pruned, dry_run);
    report.locks_left.insert(report.locks_left.end(), pruned->locks_left.begin(), pruned->locks_left.end());
    if (auto failure = prune_failure(*pruned)) {
      report.errors.push_back(text + ": " + *failure);
      // A real run git failed on still names what it took away.
      if (dry_run || stale.empty()) continue;
    }
    const std::string shown = lossy_utf8(pruned->repo);
    auto same = std::find_if(report.repos.begin(), report.repos.end(),
                             [&](const PrunedRepo& r) { return r.git_dir == shown; });
    if (same != report.repos.end()) {
      for (auto& name : stale)
        if (std::find(same->stale.begin(), same->stale.end(), name) == same->stale.end())
          same->stale.push_back(std::move(name));
      continue;
    }
    report.repos.push_back(
        PrunedRepo{shown, git_dir_display_name(pruned->repo), std::move(stale), not_examined_of(pruned->records)});
  }
  return report;
}

Json to_json(const RemoveWorktreesReport& report) {
  Json out = Json::object();
  out["dry_run"] = report.dry_run;
  out["total_bytes"] = report.total_bytes;
  out["trashed"] = report.trashed;
  out["errors"] = report.errors;
  serialize_rejected_field(out, report.rejected);
  out["pruned_repos"] = report.pruned_repos;
  out["error_reasons"] = to_json(failure_reasons_of_texts(report.errors));
  Json records = Json::array();
  for (const auto& r : report.pruned_records) records.push_back(to_json(r));
  out["pruned_records"] = std::move(records);
  // Only after a prune stopped at its limit: every other answer keeps its shape.
  if (!report.locks_left.empty()) out["locks_left"] = report.locks_left;
  return out;
}

Json to_json(const PrunedRepo& repo) {
  Json out = Json::object();
  out["git_dir"] = repo.git_dir;
  out["name"] = repo.name;
  out["stale"] = repo.stale;
  out["not_examined"] = records_json(repo.not_examined);
  return out;
}

Json to_json(const PruneWorktreesReport& report) {
  Json out = Json::object();
  out["dry_run"] = report.dry_run;
  Json repos = Json::array();
  for (const auto& r : report.repos) repos.push_back(to_json(r));
  out["repos"] = std::move(repos);
  out["errors"] = report.errors;
  serialize_rejected_field(out, report.rejected);
  out["error_reasons"] = to_json(failure_reasons_of_texts(report.errors));
  // Only after a prune stopped at its limit: every other answer keeps its shape.
  if (!report.locks_left.empty()) out["locks_left"] = report.locks_left;
  return out;
}

}  // namespace nimbra
