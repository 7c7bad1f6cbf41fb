#include "engine/clean/devtools.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "engine/clean/devtool_output.h"
#include "engine/clean/git_folders.h"
#include "engine/clean/git_output.h"
#include "engine/clean/worktree_records.h"
#include "engine/clean/git_runner.h"
#include "engine/clean/project_artifacts.h"
#include "engine/clean/scan_roots.h"
#include "engine/clean/tool_runner.h"
#include "engine/core/failure_reason.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

constexpr unsigned kMaxRepoDepth = 7;
constexpr std::string_view kSimulatorDevices = "Library/Developer/CoreSimulator/Devices";

DevtoolItem unavailable_item(std::string_view kind) {
  DevtoolItem item;
  item.kind = std::string(kind);
  item.id = std::string(kind);
  return item;
}

// The tool was found and its scan failed: `error` is the runner's or the reader's text.
DevtoolItem failed_item(std::string_view kind, std::string_view tool, const std::string& what,
                        const std::string& error, FailureReason reason) {
  DevtoolItem item = unavailable_item(kind);
  item.failure = std::move(reason);
  item.error = std::string(tool.substr(tool.rfind('/') + 1)) + " " + what + ": " + error;
  return item;
}

DevtoolItem run_failed_item(std::string_view kind, const std::string& tool, const std::string& what,
                            const std::string& error) {
  return failed_item(kind, tool, what, error.empty() ? std::string("falhou sem explicação") : error,
                     tool_failure_reason(tool, error));
}

DevtoolItem unreadable_item(std::string_view kind, const std::string& tool, const std::string& what) {
  return failed_item(kind, tool, what, std::string(kUnreadableAnswer), unreadable_answer(tool));
}

// Whether the tool is there could not be told: the tool that tells (xcode-select) failed.
DevtoolItem lookup_failed_item(std::string_view kind, const ToolFault& fault) {
  DevtoolItem item = unavailable_item(kind);
  item.failure = fault.reason;
  item.error = fault.text;
  return item;
}

std::uint32_t count_of(std::size_t n) {
  return n > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n);
}

bool components_less(const std::string& a, const std::string& b) {
  return path_components(a) < path_components(b);
}

// A udid from the tool's output names one folder below the devices folder, nothing else.
bool plain_folder_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

DevtoolItem scan_simulators(const std::string& home) {
  auto xcrun = find_tool("xcrun");
  if (xcrun.fault) return lookup_failed_item("simctl_unavailable", *xcrun.fault);
  if (!xcrun.found()) return unavailable_item("simctl_unavailable");
  auto out = run_tool(*xcrun.path, {"simctl", "list", "devices", "unavailable", "-j"}, 30);
  if (!out) return run_failed_item("simctl_unavailable", *xcrun.path, "simctl", out.error());
  auto parsed = parse_simctl_unavailable(*out);
  if (!parsed) return unreadable_item("simctl_unavailable", *xcrun.path, "simctl");
  const std::vector<SimDevice>& listed = *parsed;
  DevtoolItem item = unavailable_item("simctl_unavailable");
  item.available = true;
  std::uint64_t total = 0;
  const std::string devices = join_path(home, kSimulatorDevices);
  for (const auto& device : listed) {
    if (plain_folder_name(device.udid)) total += on_disk_size(join_path(devices, device.udid));
    item.detail.push_back(device.line);
  }
  item.count = count_of(listed.size());
  item.size_bytes = total;
  item.reclaim_bytes = total;
  return item;
}

DevtoolItem scan_brew() {
  auto brew = find_tool("brew");
  if (!brew.found()) return unavailable_item("brew_cleanup");
  auto out = run_tool(*brew.path, {"cleanup", "-n"}, kHomebrewQuerySecs);
  if (!out) return run_failed_item("brew_cleanup", *brew.path, "cleanup", out.error());
  BrewCleanup parsed = parse_brew_cleanup(*out);
  if (!parsed.readable) return unreadable_item("brew_cleanup", *brew.path, "cleanup");
  DevtoolItem item = unavailable_item("brew_cleanup");
  item.available = true;
  item.reclaim_bytes = parsed.free_bytes.value_or(0);
  item.count = count_of(parsed.names.size());
  item.detail = std::move(parsed.names);
  return item;
}

DevtoolItem scan_docker() {
  auto docker = find_tool("docker");
  if (!docker.found()) return unavailable_item("docker_prune");
  auto out = run_tool(*docker.path, {"system", "df", "--format", "{{.Type}}\t{{.Size}}\t{{.Reclaimable}}"}, 8);
  if (!out) return run_failed_item("docker_prune", *docker.path, "system df", out.error());
  DockerDf parsed = parse_docker_df(*out);
  if (parsed.lines.empty()) return unreadable_item("docker_prune", *docker.path, "system df");
  DevtoolItem item = unavailable_item("docker_prune");
  item.available = true;
  item.reclaim_bytes = parsed.reclaimable;
  item.count = count_of(parsed.lines.size());
  item.detail = std::move(parsed.lines);
  return item;
}

std::vector<DevtoolItem> scan_large_repositories(const std::string& home, const std::vector<std::string>& extra_roots,
                                                 std::vector<std::string>& not_read) {
  std::vector<DevtoolItem> items;
  const ToolLookup git = find_git();
  if (git.is_absent()) return items;
  // A usual root there but not resolved hides its repositories, as a folder not listed does.
  not_read = unresolved_scan_roots(home);
  std::vector<std::string> found;
  std::unordered_set<std::string> visited;
  for (const auto& root : resolve_scan_roots(home, extra_roots))
    if (root.exists) find_repositories(root.path, 0, found, visited, &not_read);
  std::stable_sort(found.begin(), found.end(), components_less);
  found.erase(std::unique(found.begin(), found.end(),
                          [](const std::string& a, const std::string& b) { return paths_equal(a, b); }),
              found.end());
  for (const auto& repo : found) {
    const std::string dot_git = join_path(repo, ".git");
    const SizeReading size = on_disk_size_read(dot_git);
    // A ".git" not read whole may be large whatever was counted: listed, failed, with what
    // was counted as its size (at least that much), never left out as small.
    const bool unread = size.unread_error != 0;
    if (size.bytes <= kLargeGitDirBytes && !unread) continue;
    DevtoolItem item;
    item.kind = "git_gc";
    item.id = "git_gc:" + lossy_utf8(repo);
    // With no telling whether git is there, the repository is listed with that failure.
    item.available = git.found() && !unread;
    if (unread) {
      item.failure = FailureReason{ReasonKind::not_read};
      item.error = lossy_utf8(dot_git) + ": " + CoreError::os_error_text(size.unread_error);
    } else if (git.fault) {
      item.failure = git.fault->reason;
      item.error = git.fault->text;
    }
    item.count = 1;
    item.path = lossy_utf8(repo);
    item.size_bytes = size.bytes;
    items.push_back(std::move(item));
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const DevtoolItem& a, const DevtoolItem& b) { return a.size_bytes > b.size_bytes; });
  return items;
}

// A run that failed before the tool could be asked, for `reason`.
DevtoolRunResult refused_run(const std::string& id, bool dry_run, std::string text, FailureReason reason) {
  DevtoolRunResult result;
  result.id = id;
  result.dry_run = dry_run;
  result.output = std::move(text);
  result.reason = std::move(reason);
  return result;
}

// The answer of running `program`: its output, or why it failed.
DevtoolRunResult tool_run(const std::string& id, bool dry_run, Result<std::string, std::string> out,
                          std::string_view program) {
  if (!out) {
    FailureReason reason = tool_failure_reason(program, out.error());
    return refused_run(id, dry_run, std::move(out).error(), std::move(reason));
  }
  DevtoolRunResult result;
  result.id = id;
  result.dry_run = dry_run;
  result.ok = true;
  result.output = std::move(*out);
  return result;
}

// The records gc prunes, before it runs: gc prunes a worktree record as git's prune does,
// with gc's own expiry (gc.worktreePruneExpire, three months unless set), which git itself
// reads from the repository's configuration, as a time; of the records read as gone here
// (the others are locked from gc), those whose index is older. Fails with git's words when
// git cannot tell the expiry.
Result<std::vector<std::string>, std::string> gc_stale_records(GitPass& pass, const std::string& git,
                                                                const GitGuards& guards, int git_dir, int records_dir,
                                                                const std::string& records_path,
                                                                const std::vector<RecordReading>& records) {
  if (gone_records(records).empty()) return std::vector<std::string>{};
  auto expiry = pass.run(git_command(git, guards, GitPlace::held_git_dir(git_dir),
                                     {"config", "--type=expiry-date", "--default", "3.months.ago", "--get",
                                      "gc.worktreePruneExpire"}),
                         std::chrono::seconds(kGitLimitSecs));
  if (!expiry) return err("git config: " + expiry.error());
  if (!expiry->success) return err("git config: " + std::string(trim(expiry->stderr)));
  auto expire = parse_u64(trim(expiry->stdout));
  if (!expire) return err("git config: " + std::string(kUnreadableAnswer));
  // git compares the places its records name as the file system of the repository does.
  auto ignore_case = pass.run(git_command(git, guards, GitPlace::held_git_dir(git_dir),
                                          {"config", "--type=bool", "--default", "false", "--get", "core.ignorecase"}),
                              std::chrono::seconds(kGitLimitSecs));
  if (!ignore_case) return err("git config: " + ignore_case.error());
  if (!ignore_case->success) return err("git config: " + std::string(trim(ignore_case->stderr)));
  const std::string_view said = trim(ignore_case->stdout);
  if (said != "true" && said != "false") return err("git config: " + std::string(kUnreadableAnswer));
  return records_gc_prunes(records_dir, records_path, records, *expire, said == "true");
}

// The first git whose gc can keep what no ref reaches packed ("--cruft"). An older one
// takes every such object out of its pack as a file of its own when nothing is pruned,
// which makes a repository many times larger.
constexpr GitRelease kFirstCruftGit{2, 37};

// Why this git's gc cannot run as the gc here runs it, asked of git itself: nothing when
// it can. Asked by the preview and the gc alike, before either reads the repository.
std::optional<std::pair<std::string, FailureReason>> gc_unfit_git(GitPass& pass, const std::string& git) {
  // From the root folder, which is no repository: git answers without reading one.
  auto out = tool_output(pass.run(git_command(git, {}, GitPlace::folder("/"), {"version"}),
                                  std::chrono::seconds(kGitLimitSecs)));
  if (!out) return std::pair{"git version: " + out.error(), tool_failure_reason(git, out.error())};
  auto release = parse_git_version(*out);
  if (!release) return std::pair{"git version: " + std::string(kUnreadableAnswer), unreadable_answer(git)};
  if (*release >= kFirstCruftGit) return std::nullopt;
  return std::pair{"o git " + std::to_string(release->major) + "." + std::to_string(release->minor) +
                       " não guarda em pacote o que nenhuma referência alcança (isso veio no git 2.37): o gc "
                       "tiraria cada um desses objetos do pacote e o repositório cresceria; atualize o git",
                   FailureReason(ReasonKind::other, "git")};
}

CoreResult<DevtoolRunResult> run_git_gc(const std::string& home, const std::string& id, const std::string& repo,
                                        bool dry_run) {
  if (repo.empty() || repo.front() != '/') return err(CoreError::from_api(err_path_not_absolute(repo)));
  auto resolved = canonical_path(repo);
  if (!resolved) return err(CoreError::from_api(err_no_longer_exists(repo)));
  auto canonical_home = canonical_path(home);
  const std::string home_folder = canonical_home ? *canonical_home : home;
  if (!path_is_inside(*resolved, home_folder) || paths_equal(*resolved, home_folder))
    return err(CoreError::from_api(err_outside_home(repo)));
  struct stat st{};
  if (reads::lstat(join_path(*resolved, ".git").c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return err(CoreError::unsafe_path(repo));
  const ToolLookup found_git = find_git();
  if (found_git.fault) return refused_run(id, dry_run, found_git.fault->text, found_git.fault->reason);
  if (!found_git.found()) return err(CoreError::from_api(err_tool_unavailable("git")));
  const std::string* git = &*found_git.path;
  // git runs in the git folder checked here, held open from the home folder: a folder on
  // the way swapped for a link since cannot lead it to another repository.
  const std::string git_dir = join_path(*resolved, ".git");
  auto held = hold_folder(home_folder, git_dir);
  if (!held) {
    FailureReason reason = failure_reason_of_text(held.error());
    return refused_run(id, dry_run, std::move(held).error(), std::move(reason));
  }
  // git opens its own files by path from there: a FIFO among them, a link among its
  // folders or a common folder elsewhere is refused before it runs; while it runs, the
  // system keeps its writes inside the held folders.
  auto target = hold_git_for_writing(home_folder, git_dir, std::move(*held));
  if (!target) {
    FailureReason reason = failure_reason_of_text(target.error());
    return refused_run(id, dry_run, std::move(target).error(), std::move(reason));
  }
  // A git that no longer answers costs the gc one limit, not one for each of its runs.
  GitPass pass;
  ask_git_exec_path(*git, pass);
  if (auto unfit = gc_unfit_git(pass, *git)) return refused_run(id, dry_run, std::move(unfit->first), std::move(unfit->second));
  // The repository's own configuration must not run anything of its own: same guards as every git run.
  auto guards = read_git_guards(*git, git_dir, nullptr, &pass);
  if (!guards) {
    FailureReason reason = git_guards_failure_reason(*git, git_dir, guards.error());
    return refused_run(id, dry_run, std::move(guards).error(), std::move(reason));
  }
  // gc prunes worktree records of its own: they are read first, and every one not proven
  // gone is locked from it below. Objects it never deletes (it runs with its pruning of
  // objects off), so a worktree git's walk passes by loses nothing to it.
  auto records = read_worktree_records(records_git_dir(*target));
  if (!records) {
    FailureReason reason = failure_reason_of_text(records.error());
    return refused_run(id, dry_run, std::move(records).error(), std::move(reason));
  }
  // What would stop git part way, foreseen by a read, refuses the preview as it does the
  // gc: a preview answers what the gc then does.
  if (auto stop = gc_stop(records_git_dir(*target), *records))
    return refused_run(id, dry_run, stop->first + ": o git gc pararia aqui com um erro", FailureReason(stop->second));
  // gc writes a lock beside each worktree's HEAD to expire its reflog: a record it cannot
  // write in fails it part way.
  for (const auto& r : *records)
    if (auto why = unwritable_record(records_git_dir(*target), r.name)) {
      FailureReason reason = failure_reason_of_text(*why);
      return refused_run(id, dry_run, std::move(*why), std::move(reason));
    }
  // gc prunes the records of worktrees gone for longer than its own expiry.
  auto stale = gc_stale_records(pass, *git, *guards, target->dir.held.fd(), records_git_dir(*target),
                                target->common ? target->common->path : target->dir.path, *records);
  if (!stale) return refused_run(id, dry_run, stale.error(), tool_failure_reason(*git, stale.error()));
  // gc prunes worktree records too, taking a worktree it could not reach for one that is
  // gone: every record not proven gone is locked with git's own lock while it runs. The
  // preview refuses where the gc would.
  std::optional<KeptRecords> kept;
  {
    auto locks = KeptRecords::keep(records_git_dir(*target), *records, *stale, dry_run);
    if (!locks) {
      FailureReason reason = failure_reason_of_text(locks.error());
      return refused_run(id, dry_run, std::move(locks).error(), std::move(reason));
    }
    if (!dry_run) kept.emplace(std::move(*locks));
  }
  std::vector<RecordReading> not_examined;
  for (const auto& r : *records)
    if (r.state == RecordReading::State::not_examined) not_examined.push_back(r);
  // The preview only reads, and names what the gc would prune.
  if (dry_run) {
    auto out = tool_output(pass.run(git_command(*git, *guards, GitPlace::held_git_dir(target->dir.held.fd()),
                                                {"count-objects", "-vH"}),
                                    std::chrono::seconds(30)));
    if (auto fault = git_write_fault(*target, out ? *out : out.error())) {
      FailureReason reason = failure_reason_of_text(*fault);
      return refused_run(id, dry_run, std::move(*fault), std::move(reason));
    }
    if (out && !is_count_objects_answer(*out))
      return refused_run(id, dry_run, "git count-objects: " + std::string(kUnreadableAnswer), unreadable_answer(*git));
    DevtoolRunResult result = tool_run(id, dry_run, std::move(out), *git);
    if (result.ok)
      for (const auto& name : *stale) result.stale.push_back(lossy_utf8(name));
    result.not_examined = std::move(not_examined);
    return result;
  }
  // "--no-prune": no object is deleted, whatever git's walk does not reach and whatever the
  // repository's or the user's settings say (gc.pruneExpire): git runs no prune. "--cruft",
  // which the command line gives over any setting (gc.cruftPacks=false): what its repack
  // finds that nothing reaches goes into a pack of its own with no expiry, instead of out
  // of its pack as a file per object, so the repository is compacted as it is kept. It
  // still packs what is reachable. ("--prune=never" would still delete a loose object dated
  // at or before 1970.)
  auto ran = pass.run(git_write_command(*git, *guards, *target, {"gc", "--quiet", "--no-prune", "--cruft"}),
                      std::chrono::seconds(kLongCleanupSecs));
  // Stopped at its limit, git leaves its lock files: said, so that the user can act.
  const std::vector<std::string> left =
      !ran && tool_failure_reason(*git, ran.error()).kind == ReasonKind::timed_out ? locks_left(*target)
                                                                                  : std::vector<std::string>{};
  auto out = tool_output(std::move(ran));
  kept.reset();  // git has ended: its group is killed on a time-out
  // gc says nothing of the records it pruned: they are those read as gone before it ran
  // that are no longer there, said whether it ended well or not.
  std::vector<std::string> pruned;
  if (auto after = read_worktree_records(records_git_dir(*target)))
    for (const auto& name : gone_records(*records))
      if (std::none_of(after->begin(), after->end(), [&](const RecordReading& r) { return r.name == name; }))
        pruned.push_back(lossy_utf8(name));
  DevtoolRunResult result;
  if (auto fault = git_write_fault(*target, out ? *out : out.error())) {
    FailureReason reason = failure_reason_of_text(*fault);
    result = refused_run(id, dry_run, std::move(*fault), std::move(reason));
  } else {
    result = tool_run(id, dry_run, std::move(out), *git);
  }
  if (!left.empty()) {
    result.output += "; o git parou deixando estas travas, que impedem seu próximo uso até serem apagadas:";
    for (std::size_t i = 0; i < left.size(); ++i) result.output += (i ? ", " : " ") + left[i];
  }
  result.locks_left = left;
  result.stale = std::move(pruned);
  result.not_examined = std::move(not_examined);
  return result;
}

}  // namespace

void find_repositories(const std::string& root, unsigned depth, std::vector<std::string>& found,
                       std::unordered_set<std::string>& visited, std::vector<std::string>* not_read) {
  if (depth >= kMaxRepoDepth) return;
  if (!visited.insert(root).second) return;
  // Gone meanwhile is nothing to search; anything else hides the repositories it may hold.
  const auto unread = [not_read](const std::string& path, int error) { note_unread(not_read, path, error); };
  const auto searched = [](const std::string& name) {
    return !name.starts_with(".") && name != "Library" && !is_artifact_dir_name(name);
  };
  struct stat st{};
  const std::string dot_git = join_path(root, ".git");
  if (reads::lstat(dot_git.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) found.push_back(root);
  } else {
    unread(dot_git, errno);
  }
  FolderLister dir = FolderLister::open(root, RootLink::Refuse);
  std::vector<std::string> subfolders;
  while (const FolderEntry* e = dir.next()) {
    if (e->kind == EntryKind::Folder) subfolders.emplace_back(e->name);
    // Its own metadata could not be read: it may be a folder holding repositories.
    if (const int error = errno; e->kind == EntryKind::Unknown && searched(lossy_utf8(e->name)))
      unread(join_path(root, e->name), error);
  }
  unread(root, dir.error());
  dir = FolderLister();
  for (const auto& raw : subfolders) {
    if (!searched(lossy_utf8(raw))) continue;
    find_repositories(join_path(root, raw), depth + 1, found, visited, not_read);
  }
}

DevtoolScan scan_devtools(const std::string& home, const std::vector<std::string>& extra_roots) {
  DevtoolScan scan;
  scan.items.push_back(scan_simulators(home));
  scan.items.push_back(scan_brew());
  scan.items.push_back(scan_docker());
  for (auto& item : scan_large_repositories(home, extra_roots, scan.not_read)) scan.items.push_back(std::move(item));
  scan.not_read = outermost_paths(std::move(scan.not_read));
  return scan;
}

CoreResult<DevtoolScan> scan_devtools_worker(const std::vector<std::string>& extra_roots) {
  auto home = home_dir();
  if (!home) return err(home.error());
  return scan_devtools(*home, extra_roots);
}

ApiError err_tool_unavailable(std::string_view tool) {
  return api_error_with_param(api_error_new("tool_unavailable", std::string(tool) + ": ferramenta não encontrada"),
                              "tool", std::string(tool));
}

CoreResult<DevtoolRunResult> run_devtool(const std::string& home, const std::string& id, bool dry_run) {
  if (id == "simctl_unavailable") {
    if (dry_run) {
      DevtoolItem scanned = scan_simulators(home);
      // Found and failing, or not to be told whether it is there, is a failed preview, not a
      // missing tool.
      if (scanned.failure) return refused_run(id, dry_run, scanned.error.value_or(""), *scanned.failure);
      if (!scanned.available) return err(CoreError::from_api(err_tool_unavailable(id)));
      DevtoolRunResult result;
      result.id = id;
      result.dry_run = true;
      result.ok = true;
      for (std::size_t i = 0; i < scanned.detail.size(); ++i)
        result.output += (i ? "\n" : "") + scanned.detail[i];
      result.reclaim_bytes = scanned.reclaim_bytes;
      return result;
    }
    auto xcrun = find_tool("xcrun");
    if (xcrun.fault) return refused_run(id, dry_run, xcrun.fault->text, xcrun.fault->reason);
    if (!xcrun.found()) return err(CoreError::from_api(err_tool_unavailable(id)));
    return tool_run(id, dry_run, run_tool(*xcrun.path, {"simctl", "delete", "unavailable"}, 900), *xcrun.path);
  }
  if (id == "brew_cleanup") {
    auto found = find_tool("brew");
    if (!found.found()) return err(CoreError::from_api(err_tool_unavailable(id)));
    const std::string& brew = *found.path;
    if (!dry_run) return tool_run(id, dry_run, run_tool(brew, {"cleanup"}, kLongCleanupSecs), brew);
    DevtoolRunResult result = tool_run(id, dry_run, run_tool(brew, {"cleanup", "-n"}, kHomebrewQuerySecs), brew);
    if (!result.ok) return result;
    BrewCleanup parsed = parse_brew_cleanup(result.output);
    if (!parsed.readable) return tool_run(id, dry_run, err("brew cleanup: " + std::string(kUnreadableAnswer)), brew);
    result.reclaim_bytes = parsed.free_bytes;
    return result;
  }
  if (id == "docker_prune") {
    auto found = find_tool("docker");
    if (!found.found()) return err(CoreError::from_api(err_tool_unavailable(id)));
    const std::string& docker = *found.path;
    if (dry_run) {
      // An answer that is not docker's table is no preview, as the scan takes it.
      DevtoolRunResult result = tool_run(id, dry_run, run_tool(docker, {"system", "df"}, 30), docker);
      if (result.ok && !is_docker_df_table(result.output))
        return refused_run(id, dry_run, "docker system df: " + std::string(kUnreadableAnswer), unreadable_answer(docker));
      return result;
    }
    return tool_run(id, dry_run, run_tool(docker, {"system", "prune", "-f"}, 900), docker);
  }
  constexpr std::string_view kGitPrefix = "git_gc:";
  if (id.starts_with(kGitPrefix)) return run_git_gc(home, id, id.substr(kGitPrefix.size()), dry_run);
  return err(CoreError::unknown_target(id));
}

CoreResult<DevtoolRunResult> run_devtool_worker(const std::string& id, bool dry_run) {
  auto home = home_dir();
  if (!home) return err(home.error());
  return run_devtool(*home, id, dry_run);
}

namespace {
Json optional_u64(const std::optional<std::uint64_t>& v) { return v ? Json(*v) : Json(nullptr); }
}  // namespace

Json to_json(const DevtoolItem& item) {
  Json out = Json::object();
  out["kind"] = item.kind;
  out["id"] = item.id;
  out["available"] = item.available;
  out["reclaim_bytes"] = optional_u64(item.reclaim_bytes);
  out["count"] = item.count;
  out["detail"] = item.detail;
  out["path"] = item.path ? Json(*item.path) : Json(nullptr);
  out["size_bytes"] = item.size_bytes;
  out["failure"] = item.failure ? to_json(*item.failure) : Json(nullptr);
  out["error"] = item.error ? Json(*item.error) : Json(nullptr);
  return out;
}

Json to_json(const DevtoolScan& scan) {
  Json items = Json::array();
  for (const auto& item : scan.items) items.push_back(to_json(item));
  Json out = Json::object();
  out["items"] = std::move(items);
  // Only when some folder was not searched: a scan that read everything keeps its shape.
  if (!scan.not_read.empty()) out["not_read"] = scan.not_read;
  return out;
}

Json to_json(const DevtoolRunResult& result) {
  Json out = Json::object();
  out["id"] = result.id;
  out["dry_run"] = result.dry_run;
  out["ok"] = result.ok;
  out["output"] = result.output;
  out["reclaim_bytes"] = optional_u64(result.reclaim_bytes);
  out["reason"] = result.reason ? to_json(*result.reason) : Json(nullptr);
  // Only a gc touches git's worktree records; the other tools' answers keep their shape.
  if (result.id.starts_with("git_gc:")) {
    out["stale"] = result.stale;
    out["not_examined"] = records_json(result.not_examined);
    // Only after a gc stopped at its limit: every other answer keeps its shape.
    if (!result.locks_left.empty()) out["locks_left"] = result.locks_left;
  }
  return out;
}

}  // namespace nimbra
