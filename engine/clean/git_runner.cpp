#include "engine/clean/git_runner.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>

#include "engine/clean/git_output.h"
#include "engine/clean/tool_runner.h"
#include "engine/core/error.h"
#include "engine/core/outside_file.h"
#include "engine/core/paths.h"
#include "engine/core/text.h"
#include "engine/trash/held_move.h"

namespace nimbra {
namespace {

// Git folders read for one repository besides its own (worktree records, submodules); a
// repository past these is refused rather than half guarded.
constexpr std::size_t kMaxGuardedGitDirs = 1024;
constexpr unsigned kMaxModuleDepth = 16;

// git's small files of a git folder other than HEAD, each read whole by some git command.
constexpr std::array<const char*, 12> kOwnFiles = {"commondir", "gitdir",    "locked",     "index",
                                                   "config",    "config.worktree", "packed-refs", "ORIG_HEAD",
                                                   "FETCH_HEAD", "MERGE_HEAD", "shallow",    "logs/HEAD"};

void add_drivers(GitGuards& guards, const std::vector<std::string>& drivers) {
  for (const auto& d : drivers)
    if (std::find(guards.drivers.begin(), guards.drivers.end(), d) == guards.drivers.end()) guards.drivers.push_back(d);
}

Result<CommandOutput, std::string> run_in(GitPass* pass, const CommandSpec& command) {
  const std::chrono::seconds limit(kGitLimitSecs);
  return pass ? pass->run(command, limit) : run_with_timeout(command, limit);
}

// The configuration names git lists for the git folder `dir`, NUL after each.
Result<std::string, std::string> config_names(const std::string& git, const std::string& dir, GitPass* pass) {
  auto out = run_in(pass, git_command(git, {}, GitPlace::git_dir(dir), {"config", "--null", "--name-only", "--list"}));
  if (!out) return err(out.error());
  if (!out->success) return err(std::string(trim(out->stderr)));
  return std::move(out->stdout);
}

Result<void, std::string> add_valid_drivers(GitGuards& guards, const std::vector<std::string>& drivers) {
  // git's output is read as lossy UTF-8: a name that was not cannot be named back.
  for (const auto& d : drivers)
    if (lossy_utf8(d).find("\xEF\xBF\xBD") != std::string::npos)
      return err(std::string("a filter driver name of the repository is not valid UTF-8"));
  add_drivers(guards, drivers);
  return {};
}

// Far more than any configuration file holds; a larger one is left to git.
constexpr std::uint64_t kMaxConfigFileBytes = 1 << 20;

// The drivers of the git folder `dir`'s own configuration file, read directly; nothing
// when git has to be asked: the file lives elsewhere (a worktree record), cannot be read
// as a plain file, or holds what the reader leaves to git.
std::optional<std::vector<std::string>> own_config_drivers(const std::string& dir) {
  struct stat st{};
  if (reads::lstat(join_path(dir, "commondir").c_str(), &st) == 0 || errno != ENOENT) return std::nullopt;
  auto text = read_outside_file(join_path(dir, "config"), kMaxConfigFileBytes, FinalLink::Refuse);
  if (!text) return text.error() == ENOENT ? std::optional(std::vector<std::string>{}) : std::nullopt;
  return config_file_filter_drivers(*text);
}

// What git shows for the git folder `dir`: the drivers, and whether a linked worktree
// can see another configuration.
struct FolderConfig {
  std::vector<std::string> drivers;
  bool varies_by_worktree = false;
};

Result<FolderConfig, std::string> folder_config(const std::string& git, const std::string& dir,
                                                const GitSharedConfig* shared, GitPass* pass) {
  if (shared) {
    if (auto own = own_config_drivers(dir)) {
      FolderConfig config{shared->drivers, false};
      config.drivers.insert(config.drivers.end(), own->begin(), own->end());
      return config;
    }
  }
  auto names = config_names(git, dir, pass);
  if (!names) return err(std::move(names).error());
  return FolderConfig{filter_driver_names(*names), config_varies_by_worktree(*names)};
}

std::string listing_failure(const std::string& folder, int error) {
  return lossy_utf8(folder) + ": " + CoreError::os_error_text(error);
}

// Adds the folders directly in `folder`; a missing folder adds nothing.
Result<void, std::string> child_folders(const std::string& folder, std::vector<std::string>& out) {
  FolderLister dir = FolderLister::open(folder, RootLink::Refuse);
  if (!dir) {
    if (dir.error() == ENOENT || dir.error() == ENOTDIR) return {};
    return err(listing_failure(folder, dir.error()));
  }
  while (const FolderEntry* e = dir.next())
    if (e->kind == EntryKind::Folder) out.push_back(join_path(folder, std::string(e->name)));
  if (dir.error() != 0) return err(listing_failure(folder, dir.error()));
  return {};
}

// Adds the git folders of the submodules kept below `modules`: a folder holding "HEAD" is
// one (its own submodules below its "modules"); any other folder is part of a name with "/".
Result<void, std::string> find_submodule_git_dirs(const std::string& modules, unsigned depth,
                                                  std::vector<std::string>& found) {
  if (depth > kMaxModuleDepth) return err(lossy_utf8(modules) + ": submódulos aninhados demais");
  std::vector<std::string> children;
  if (auto listed = child_folders(modules, children); !listed) return listed;
  for (const auto& child : children) {
    struct stat st{};
    if (reads::lstat(join_path(child, "HEAD").c_str(), &st) == 0) {
      found.push_back(child);
      if (found.size() > kMaxGuardedGitDirs) return err(lossy_utf8(modules) + ": submódulos demais");
      if (auto nested = find_submodule_git_dirs(join_path(child, "modules"), depth + 1, found); !nested) return nested;
    } else if (auto deeper = find_submodule_git_dirs(child, depth + 1, found); !deeper) {
      return deeper;
    }
  }
  return {};
}

std::optional<std::string> irregular_in(int dir, const std::string& prefix, bool head_required = true) {
  struct stat st{};
  if (reads::fstatat(dir, "HEAD", &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (head_required || errno != ENOENT) return prefix + "HEAD";
  } else if (!S_ISREG(st.st_mode)) {
    return prefix + "HEAD";
  }
  for (const char* name : kOwnFiles)
    if (reads::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) return prefix + name;
  return std::nullopt;
}

// git with the switches every run carries, before anything else is added.
CommandSpec switched_git_command(const std::string& git, const GitPlace& at, const std::vector<std::string>& args) {
  CommandSpec spec;
  spec.program = git;
  spec.args = {"-c", "core.fsmonitor=false", "-c", "core.hooksPath=/dev/null", "-c", "log.showSignature=false"};
  spec.args.insert(spec.args.end(), at.args.begin(), at.args.end());
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.env = tool_environment();
  spec.env.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  spec.working_dir_fd = at.held;
  return spec;
}

// Far more than git's answer to --exec-path.
constexpr std::size_t kMaxExecPathBytes = 4096;

// The folder of git's own programs, as `git --exec-path` names it: where git starts the
// programs of its commands (gc starts repack, pack-objects, prune...), and the one folder
// beside git itself whose programs its runs may start. Asked once for each file at `git`
// (a git replaced by another is asked again, and so is one a pass asks `again`); no
// folder when git cannot say, and then its runs start none of its own programs. A git that
// gave no answer in time is not asked again for a while (`hung` holds the failure then):
// a pass of many runs would otherwise wait on it for each of them.
struct ExecPathAnswer {
  std::optional<std::string> path;
  std::optional<std::string> hung;
  std::optional<std::chrono::steady_clock::time_point> hung_at;
};

ExecPathAnswer git_exec_path_answer(const std::string& git, bool again = false) {
  struct stat st{};
  if (reads::stat(git.c_str(), &st) != 0) return {};
  const std::string key = git + '\0' + std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' +
                          std::to_string(st.st_size) + ':' + std::to_string(st.st_mtim.tv_sec) + '.' +
                          std::to_string(st.st_mtim.tv_nsec);
  constexpr auto kAskHungAgainAfter = std::chrono::minutes(5);
  static std::mutex mutex;
  static std::map<std::string, ExecPathAnswer> known;
  std::lock_guard lock(mutex);
  const auto now = std::chrono::steady_clock::now();
  if (auto found = known.find(key); found != known.end()) {
    const bool hung_lately = found->second.hung_at && now - *found->second.hung_at < kAskHungAgainAfter;
    if (!again && (!found->second.hung_at || hung_lately)) return found->second;
    known.erase(found);
  }
  // git answers this option before it looks for a repository, so no repository's files are
  // read, nor anything it names: git reads its own configuration files (the system's, the
  // user's) and starts nothing. This run is the one not held to what it may start. It
  // writes nowhere.
  CommandSpec spec = switched_git_command(git, GitPlace::folder("/"), {"--exec-path"});
  spec.working_dir = "/";
  spec.writes = CommandSpec::WriteLimit{{}, false, {}, false, false};
  ExecPathAnswer answer;
  auto out = run_with_timeout(spec, std::chrono::seconds(kGitLimitSecs));
  if (out && out->success && out->stdout.size() < kMaxExecPathBytes) {
    std::string named(trim(out->stdout));
    struct stat folder{};
    if (named.size() > 1 && named.front() == '/' && reads::stat(named.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode))
      answer.path = std::move(named);
  } else if (!out && tool_failure_reason(git, out.error()).kind == ReasonKind::timed_out) {
    answer.hung = out.error();
    answer.hung_at = now;
  }
  known.emplace(key, answer);
  return answer;
}

std::optional<std::string> git_exec_path(const std::string& git) { return git_exec_path_answer(git).path; }

}  // namespace

void ask_git_exec_path(const std::string& git, GitPass& pass) {
  if (auto hung = git_exec_path_answer(git).hung) pass.stop(*hung);
}

std::string git_not_run_text(std::string_view stopped) { return "não executado, o git já ficou " + std::string(stopped); }

void GitPass::stop(const std::string& failure) {
  std::lock_guard lock(mutex_);
  if (!stopped_) stopped_ = failure;
}

Result<CommandOutput, std::string> GitPass::run(const CommandSpec& command, std::chrono::milliseconds limit) {
  if (auto stopped_by = stopped()) return err(git_not_run_text(*stopped_by));
  // git_command asked git where its own programs are before this run was made.
  if (auto hung = git_exec_path_answer(command.program).hung) {
    stop(*hung);
    return err(git_not_run_text(*hung));
  }
  auto out = run_with_timeout(command, limit);
  if (!out && tool_failure_reason(command.program, out.error()).kind == ReasonKind::timed_out) {
    // The repository's own, unless git itself no longer answers.
    if (auto hung = git_exec_path_answer(command.program, /*again=*/true).hung) stop(*hung);
  }
  return out;
}

std::optional<std::string> GitPass::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

std::optional<GitSharedConfig> read_shared_git_config(const std::string& git, GitPass* pass) {
  // From the root folder, which is no repository: no repository's files are listed.
  auto out = run_in(
      pass, git_command(git, {}, GitPlace::folder("/"), {"config", "--null", "--name-only", "--list", "--show-scope"}));
  if (!out || !out->success) return std::nullopt;
  auto names = shared_config_names(out->stdout);
  if (!names || config_varies_by_worktree(*names)) return std::nullopt;
  return GitSharedConfig{filter_driver_names(*names)};
}

Result<GitGuards, std::string> read_git_guards(const std::string& git, const std::string& git_dir,
                                               const GitSharedConfig* shared, GitPass* pass) {
  GitGuards guards;
  auto config = folder_config(git, git_dir, shared, pass);
  if (!config) return err(std::move(config).error());
  if (auto added = add_valid_drivers(guards, config->drivers); !added) return err(added.error());

  std::vector<std::string> records;
  if (auto listed = child_folders(join_path(git_dir, "worktrees"), records); !listed) return err(listed.error());
  // What a worktree's runs see differs only through conditional includes or its own file.
  std::vector<std::string> more;
  if (config->varies_by_worktree) more = records;
  if (auto found = find_submodule_git_dirs(join_path(git_dir, "modules"), 0, more); !found) return err(found.error());
  for (const auto& record : records)
    if (auto found = find_submodule_git_dirs(join_path(record, "modules"), 0, more); !found) return err(found.error());
  if (more.size() > kMaxGuardedGitDirs) return err(lossy_utf8(git_dir) + ": submódulos demais");

  for (const auto& dir : more) {
    FolderLister held = FolderLister::open(dir, RootLink::Refuse);
    if (!held) return err(listing_failure(dir, held.error()));
    if (auto bad = irregular_git_file(held.fd(), false)) return err(irregular_git_file_text(join_path(dir, *bad)));
    auto more_config = folder_config(git, dir, shared, pass);
    if (!more_config) return err(std::move(more_config).error());
    if (auto added = add_valid_drivers(guards, more_config->drivers); !added) return err(added.error());
  }
  return guards;
}

FailureReason git_guards_failure_reason(const std::string& git, const std::string& git_dir, std::string_view text) {
  if (text.starts_with(lossy_utf8(git_dir))) return failure_reason_of_text(text);
  return tool_failure_reason(git, text);
}

CommandSpec git_command(const std::string& git, const GitGuards& guards, const GitPlace& at,
                        const std::vector<std::string>& args) {
  CommandSpec spec = switched_git_command(git, at, args);
  // Held by the system whatever git is told to run: it writes nowhere, starts none but
  // its own programs (a filter, hook, monitor, signing or transport program named in any
  // configuration it reads fails to start) and opens no connection.
  spec.writes = CommandSpec::WriteLimit{{}, false, {}, false};
  if (auto own = git_exec_path(git)) spec.writes->starts.push_back(std::move(*own));
  if (guards.drivers.empty()) return spec;
  // git has no switch for every filter driver at once: each one is emptied by name.
  std::vector<std::pair<std::string, std::string>> settings;
  for (const auto& driver : guards.drivers) {
    for (const char* key : {"clean", "smudge", "process"}) settings.emplace_back("filter." + driver + "." + key, "");
    // A required driver that no longer runs would stop git altogether.
    settings.emplace_back("filter." + driver + ".required", "false");
  }
  spec.env.emplace_back("GIT_CONFIG_COUNT", std::to_string(settings.size()));
  for (std::size_t i = 0; i < settings.size(); ++i) {
    spec.env.emplace_back("GIT_CONFIG_KEY_" + std::to_string(i), settings[i].first);
    spec.env.emplace_back("GIT_CONFIG_VALUE_" + std::to_string(i), settings[i].second);
  }
  return spec;
}

Result<std::string, std::string> run_git(const std::string& git, const GitGuards& guards, const GitPlace& at,
                                         const std::vector<std::string>& args, GitPass* pass) {
  auto out = run_in(pass, git_command(git, guards, at, args));
  if (!out) return err(out.error());
  if (!out->success) return err(std::string(trim(out->stderr)));
  return std::move(out->stdout);
}

namespace {

// Far more entries than a git folder holds beside its loose objects; past these the walk
// tells nothing (the runs that change a repository walk it again, and refuse past theirs).
constexpr std::size_t kMaxWalkedEntries = 2'000'000;
constexpr unsigned kMaxWalkedDepth = 64;

// The socket git's own file-system monitor listens on (macOS keeps it in the git folder):
// git never opens it by path as a file, and the runs here have the monitor off.
constexpr std::string_view kMonitorSocket = "fsmonitor--daemon.ipc";

// Whether git, opening by path what the entry `name` of the open folder `dir` leads to (a
// link followed, as git follows it), would meet something other than a file or a folder: a
// FIFO it would wait on until its limit, a device, a socket. Nothing there is git's plain
// "no such file".
bool opens_irregular(int dir, const char* name) {
  struct stat st{};
  if (reads::fstatat(dir, name, &st, 0) != 0) return false;
  return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

struct IrregularWalk {
  bool worktrees = false;
  std::size_t entries = 0;
  bool past_bounds = false;
};

// The first entry below the open folder `dir` (at `rel`, "" or ending in "/") that git may
// open by path and that is, or leads to, neither a file nor a folder. The loose objects are
// passed by (git opens one only to read that object, and every run that changes the
// repository walks them): of a folder "objects", only "info" and "pack" are walked. A folder
// a link leads to is walked too, the links in it only followed for their kind.
std::optional<std::string> first_irregular(FolderLister& dir, const std::string& rel, unsigned depth, bool linked,
                                           bool objects, IrregularWalk& w) {
  while (const FolderEntry* e = dir.next()) {
    if (++w.entries > kMaxWalkedEntries) {
      w.past_bounds = true;
      return std::nullopt;
    }
    const std::string_view name = e->name;
    const std::string child = rel + std::string(name);
    if (objects && name != "info" && name != "pack") continue;
    if (rel.empty() && name == "worktrees" && !w.worktrees) continue;
    switch (e->kind) {
      case EntryKind::File:
        break;
      case EntryKind::Other:
      case EntryKind::Unknown: {
        struct stat st{};
        if (rel.empty() && name == kMonitorSocket && reads::fstatat(dir.fd(), e->c_name(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISSOCK(st.st_mode))
          break;
        if (opens_irregular(dir.fd(), e->c_name())) return child;
        break;
      }
      case EntryKind::Link: {
        if (opens_irregular(dir.fd(), e->c_name())) return child;
        if (linked || depth >= kMaxWalkedDepth) break;
        const int fd = reads::openat(dir.fd(), e->c_name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (fd < 0) break;
        FolderLister target = FolderLister::open_at(fd, ".");
        ::close(fd);
        if (!target) break;
        if (auto bad = first_irregular(target, child + "/", depth + 1, true, name == "objects", w)) return bad;
        if (w.past_bounds) return std::nullopt;
        break;
      }
      case EntryKind::Folder: {
        if (depth >= kMaxWalkedDepth) break;
        FolderLister sub = dir.open_child(e->c_name());
        if (!sub) break;
        if (auto bad = first_irregular(sub, child + "/", depth + 1, linked, name == "objects", w)) return bad;
        if (w.past_bounds) return std::nullopt;
        break;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> irregular_git_file(int dir, bool worktrees) {
  if (auto bad = irregular_in(dir, "")) return bad;
  if (worktrees) {
    FolderLister records = FolderLister::open_at(dir, "worktrees");
    while (const FolderEntry* e = records.next()) {
      if (e->kind != EntryKind::Folder) continue;
      FolderLister record = records.open_child(e->c_name());
      if (!record) continue;
      // A record without HEAD stalls nothing: git passes it by (it lists no commit for it)
      // and the records' reading keeps it from the prune.
      if (auto bad = irregular_in(record.fd(), "worktrees/" + std::string(e->name) + "/", false)) return bad;
    }
  }
  // Beyond the files named above, whatever else git opens by path (gc.pid, MERGE_RR,
  // info/grafts, objects/info/alternates, whatever a later git adds): the whole folder.
  FolderLister all = FolderLister::open_at(dir, ".");
  if (!all) return std::nullopt;
  IrregularWalk w{worktrees};
  return first_irregular(all, "", 0, false, false, w);
}

bool is_own_git_file(std::string_view file) {
  if (file == "HEAD" || file.starts_with("worktrees/")) return true;
  return std::find(kOwnFiles.begin(), kOwnFiles.end(), file) != kOwnFiles.end();
}

std::string irregular_git_file_text(const std::string& file) {
  return lossy_utf8(file) + " " + std::string(kNotPlainFile);
}

Result<HeldFolder, std::string> hold_folder(const std::string& root, const std::string& path) {
  auto opened = open_checked_folder(root, path);
  if (!opened) {
    const HeldMoveError& e = opened.error();
    // The walk's own words for a system refusal speak of the Trash.
    return err(e.fault == HeldMoveFault::system && e.error != 0 ? CoreError::os_error_text(e.error) : e.text);
  }
  HeldFolder held;
  held.folder = std::move(*opened);
  if (reads::fstat(held.fd(), &held.st) != 0) return err(CoreError::os_error_text(errno));
  return held;
}

bool still_held(const std::string& root, const std::string& path, const HeldFolder& held) {
  auto again = hold_folder(root, path);
  return again && again->st.st_dev == held.st.st_dev && again->st.st_ino == held.st.st_ino;
}

}  // namespace nimbra
