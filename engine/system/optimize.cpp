#include "engine/system/optimize.h"
#include "platform/file_reads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/system_roots.h"
#include "engine/clean/app_index.h"
#include "engine/core/clock.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/pid_list.h"
#include "engine/core/runner.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"
#include "engine/system/figures.h"
#include "engine/system/readings.h"
#include "engine/system/status_extras.h"
#include "engine/system/tool_limits.h"
#include "engine/system/tool_reports.h"
#include "engine/system/tool_runs.h"
#include "engine/trash/held_move.h"
#include "engine/trash/move_batch.h"
#include "engine/trash/trash.h"
#include "platform/system_table.h"

namespace nimbra {
namespace {

constexpr std::uint64_t kStaleSecs = 2'592'000;  // 30 days
constexpr std::uint8_t kLowBatteryPercent = 30;

// The DNS flush as one shell text; nothing from outside goes into it.
constexpr std::string_view kDnsFlushScript =
    "/usr/bin/dscacheutil -flushcache; "
    "for p in $(/usr/bin/pgrep -x mDNSResponder); do /bin/kill -HUP \"$p\"; done";

bool low_battery(const OptimizeEnv& env) {
  return env.on_battery && env.battery_percent && *env.battery_percent < kLowBatteryPercent;
}

// The entries of a folder of the home, sorted by name bytes, that `keep` accepts. The folder
// is reached as the move reaches it, so a folder the move would refuse (a link on the way)
// offers nothing.
// A folder that is there but could not be opened or listed through is named in `unread`:
// what it holds was not judged, which is no folder without entries.
template <class Keep>
std::vector<std::string> home_entries(const std::string& home, std::string_view folder, Keep keep,
                                      std::vector<std::string>* unread = nullptr) {
  const std::string path = home + "/" + std::string(folder);
  std::vector<std::string> names;
  auto held = open_checked_folder(home, path);
  if (!held) {
    const HeldMoveError& e = held.error();
    // A link that leads nowhere, or a pipe or a file where a folder should be, is not read.
    const bool absent = e.fault == HeldMoveFault::system && is_no_such_file(path, e.error);
    if (!absent && unread) unread->push_back(path);
    return names;
  }
  FolderLister dir = std::move(*held);
  while (const FolderEntry* e = dir.next())
    if (keep(dir, *e, path + "/" + std::string(e->name))) names.emplace_back(e->name);
  if (dir.error() != 0 && unread) unread->push_back(path);
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  for (const auto& n : names) paths.push_back(path + "/" + n);
  return paths;
}

// The canonical home, so the paths offered and the paths moved are the same texts and the
// held move can walk down from it.
CoreResult<std::string> optimize_home() {
  auto home = home_dir();
  if (!home) return err(home.error());
  if (auto canonical = canonical_path(*home)) return *canonical;
  return *home;
}

struct ToolRun {
  std::string_view tool;
  std::vector<std::string> args;
  std::chrono::milliseconds limit;
};

OptimizeResult run_commands(std::string_view id, const std::vector<ToolRun>& commands) {
  for (const auto& [tool, args, limit] : commands) {
    auto out = run_command_output(system_path(tool), args, limit);
    if (!out) return {std::string(id), "error", out.error(), {}, tool_failure_reason(tool, out.error())};
  }
  return {std::string(id), "ok", std::nullopt, {}};
}

OptimizeResult refresh_dock() {
  // Only our own Dock: another user's must not turn a restart into an error.
  const std::string uid = std::to_string(::getuid());
  auto found = run_to_exit(CommandSpec{system_path(tools::pgrep), {"-x", "Dock", "-U", uid}, {}, {}}, kStatusToolLimit);
  // pgrep that could not run or answer tells nothing about the Dock: the restart failed.
  // Its status 1 alone means it found none, so there is nothing to restart.
  if (!found) return {"dock_refresh", "error", found.error(), {}, tool_failure_reason(tools::pgrep, found.error())};
  if (!found->success() && !(found->exited && found->code == 1)) {
    std::string why(trim(lossy_utf8(found->err)));
    if (why.empty()) why = exit_status_text(*found);
    return {"dock_refresh", "error", why, {}, tool_failure_reason(tools::pgrep, why)};
  }
  // Status 0 is pgrep listing the Docks it found, one id per line; anything else printed
  // with it is no list of whom to restart.
  std::optional<std::vector<std::string>> pids;
  if (found->success()) {
    pids = parse_pid_lines(lossy_utf8(found->out));
    if (!pids)
      return {"dock_refresh", "error", "pgrep: " + std::string(kUnreadableAnswer), {}, answer_not_read(tools::pgrep)};
  }
  std::optional<std::string> failure;
  std::optional<FailureReason> reason;
  for (const std::string& pid : pids.value_or(std::vector<std::string>{})) {
    auto killed = run_command_output(system_path(tools::kill), {pid}, kStatusToolLimit);
    if (!killed) {
      failure = killed.error();
      reason = tool_failure_reason(tools::kill, killed.error());
    }
  }
  if (failure) return {"dock_refresh", "error", failure, {}, reason};
  return {"dock_refresh", "ok", std::nullopt, {}};
}

// The file task's items: those its own fresh check still finds move (in a dry run, none);
// one the check could not read again (its folder or the item itself) is named in `unread`
// and fails the task, as it failed the status: never passed over as no longer broken.
OptimizeResult move_file_items(std::string_view id, const std::string& home, std::uint64_t now,
                               const std::vector<std::string>& items, bool dry_run, std::uint64_t& total_bytes) {
  const bool agents = id == "broken_agents";
  OptimizeResult result{std::string(id), "ok", std::nullopt, {}};
  std::optional<std::string> failure;
  std::optional<FailureReason> reason;
  HeldMoveOptions options;
  // What was found must still be what moves: an agent file, a saved-state folder.
  options.check = [agents](const struct stat& st) -> std::optional<std::string> {
    if (agents ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode)) return std::nullopt;
    return std::string(kChangedSinceChecked);
  };
  // Only what the check still finds moves; the moves then go together.
  std::vector<std::string> unread;
  const std::vector<std::string> found =
      agents ? broken_launch_agents(home, &unread) : stale_saved_states(home, now, &unread);
  MoveBatch moves(home);
  std::vector<bool> taken(found.size(), false);
  for (const std::string& item : items) {
    auto match = std::find_if(found.begin(), found.end(), [&](const std::string& f) { return paths_equal(f, item); });
    if (match == found.end()) {
      // Another task's item, or one no longer broken or stale, is passed over; one whose
      // check could not be read is not.
      const bool not_read = std::any_of(unread.begin(), unread.end(),
                                        [&](const std::string& u) { return path_is_inside(item, u); });
      if (not_read && std::none_of(result.unread.begin(), result.unread.end(),
                                   [&](const std::string& u) { return paths_equal(u, item); }))
        result.unread.push_back(item);
      continue;
    }
    // Named twice: it goes once.
    if (taken[match - found.begin()]) continue;
    taken[match - found.begin()] = true;
    if (dry_run) continue;
    const std::uint64_t size = on_disk_size(*match);
    moves.add(*match, options, [&, item, size](MoveBatch::Moved moved) {
      if (moved) {
        result.trashed.push_back(item);
        total_bytes += size;
      } else {
        failure = moved.error().text;
        reason = failure_reason_of(moved.error());
      }
    });
  }
  moves.run();
  if (!failure && !result.unread.empty()) {
    failure = result.unread.front();
    reason = FailureReason{ReasonKind::not_read};
  }
  if (failure) {
    result.outcome = "error";
    result.detail = failure;
    result.reason = reason;
  }
  return result;
}

}  // namespace

std::uint64_t unix_now_secs() {
  const std::int64_t now = now_unix_seconds();
  return now > 0 ? static_cast<std::uint64_t>(now) : 0;
}

std::string applescript_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

OptimizeEnv probe_optimize_env() {
  OptimizeEnv env;
  UnreadReadings unread;
  ToolRuns runs;
  if (auto power = read_power_source(runs)) {
    env.on_battery = power->on_battery;
    env.battery_percent = power->battery_percent;
  } else {
    unread.add("power");
  }
  std::optional<bool> vpn;
  if (auto list = runs.reading().output(tools::scutil, {"--nc", "list"})) vpn = parse_vpn_list(*list);
  if (vpn)
    env.vpn_connected = *vpn;
  else
    unread.add("vpn");
  // The level the status's memory breakdown reads, from the same source.
  if (auto level = memory_pressure_level(runs))
    env.memory_pressure_critical = *level >= 4;
  else
    unread.add("pressure");
  env.unread = unread.in_order(kEnvReadings);
  return env;
}

std::optional<std::string> blocked_reason(std::string_view task, const OptimizeEnv& env) {
  // A guard whose reading was not made holds its task: its neutral value would let the task
  // run exactly when the guard is there to stop it.
  const auto unread = [&env](std::string_view reading) {
    return std::find(env.unread.begin(), env.unread.end(), reading) != env.unread.end();
  };
  if (task == "launch_services") {
    if (low_battery(env)) return "low_battery";
    // On battery with no level read, the level is as unread as a failed power reading.
    if (unread("power") || (env.on_battery && !env.battery_percent)) return "power_unread";
    if (env.memory_pressure_critical) return "memory_pressure";
    if (unread("pressure")) return "pressure_unread";
  }
  if (task == "dns_flush") {
    if (env.vpn_connected) return "vpn_active";
    if (unread("vpn")) return "vpn_unread";
  }
  return std::nullopt;
}

std::vector<std::string> broken_launch_agents(const std::string& home, std::vector<std::string>* unread) {
  // Read once, when the first program on a volume needs it.
  std::optional<std::optional<std::vector<platform::MountedDisk>>> mounts;
  const auto on_volume_not_mounted = [&mounts](std::string_view program) {
    constexpr std::string_view kVolumes = "/Volumes/";
    if (!program.starts_with(kVolumes)) return false;
    const std::string_view rest = program.substr(kVolumes.size());
    const std::string name(rest.substr(0, rest.find('/')));
    // A program on a disk that is not connected is not missing, only out of reach: unless
    // the mount table shows its volume, nothing is judged of it.
    if (name.empty() || name == "." || name == "..") return true;
    if (!mounts) mounts = platform::mounted_disks();
    if (!*mounts) return true;
    const std::string volume = system_path("/Volumes/" + name);
    return std::none_of((*mounts)->begin(), (*mounts)->end(),
                        [&volume](const platform::MountedDisk& disk) { return disk.mount_point == volume; });
  };
  return home_entries(home, "Library/LaunchAgents", [&](FolderLister& dir, const FolderEntry& e, const std::string& path) {
    if (extension(e.name) != "plist") return false;
    const struct stat* st = dir.stat();
    // Only a program that is not there breaks the agent: one that cannot be looked at (a
    // protected folder, a loop of links, a disk not connected), or an agent that could not be
    // read, is no reason to move the agent away; the screen names it as not checked.
    const auto not_checked = [&] {
      if (unread) unread->push_back(path);
      return false;
    };
    if (!st) return not_checked();
    // Only a file is read as an agent (a link is never followed): a link, a pipe or a folder
    // under an agent's name is not judged, and is named as such rather than passed by.
    if (!S_ISREG(st->st_mode)) return not_checked();
    auto plist = read_plist_dictionary(path, kLaunchAgentSizeLimit);
    if (!plist) {
      if (read_property_list(path, kLaunchAgentSizeLimit).reading == ListReading::not_read) return not_checked();
      return false;
    }
    std::optional<std::string> program = plist->string_value("Program");
    if (!program) program = plist->first_array_string("ProgramArguments");
    if (!program || !starts_with(*program, "/")) return false;
    if (on_volume_not_mounted(*program)) return not_checked();
    struct stat target;
    if (reads::stat(program->c_str(), &target) == 0) return false;
    // A link on the way that leads nowhere (a disk not connected) is no program gone.
    if (is_no_such_file(*program, errno)) return true;
    return not_checked();
  }, unread);
}

std::vector<std::string> stale_saved_states(const std::string& home, std::uint64_t now,
                                            std::vector<std::string>* unread) {
  const std::uint64_t cutoff = now > kStaleSecs ? now - kStaleSecs : 0;
  return home_entries(home, "Library/Saved Application State",
                      [cutoff, unread](FolderLister& dir, const FolderEntry& e, const std::string& path) {
                        if (extension(e.name) != "savedState") return false;
                        const struct stat* st = dir.stat();
                        // One whose time could not be looked at is not judged stale: the
                        // screen names it as not checked (one gone since it was listed is
                        // simply gone).
                        if (!st) {
                          if (unread && !is_no_such_file(path, errno)) unread->push_back(path);
                          return false;
                        }
                        // A link (never followed), a pipe or a file under a saved state's
                        // name is not judged: named, never passed by.
                        if (!S_ISDIR(st->st_mode)) {
                          if (unread) unread->push_back(path);
                          return false;
                        }
                        return unix_seconds(st->st_mtim) <= cutoff;
                      },
                      unread);
}

CoreResult<OptimizeStatus> optimize_status_worker() {
  auto home = optimize_home();
  if (!home) return err(home.error());
  const std::uint64_t now = unix_now_secs();
  OptimizeStatus status;
  status.env = probe_optimize_env();
  for (std::string_view id : kOptimizeTasks) {
    OptimizeTaskState t{std::string(id), id == "dns_flush", blocked_reason(id, status.env), {}, {}};
    if (id == "broken_agents") t.items = broken_launch_agents(*home, &t.unread);
    if (id == "saved_state") t.items = stale_saved_states(*home, now, &t.unread);
    status.tasks.push_back(std::move(t));
  }
  return status;
}

CoreResult<OptimizeRun> run_optimize_tasks(const std::vector<std::string>& tasks,
                                           const std::vector<std::string>& items, bool dry_run) {
  auto home = optimize_home();
  if (!home) return err(home.error());
  const std::uint64_t now = unix_now_secs();
  const OptimizeEnv env = probe_optimize_env();
  OptimizeRun run;
  run.dry_run = dry_run;
  std::size_t deferred_dns = 0;
  for (const std::string& id : tasks) {
    if (std::find(kOptimizeTasks.begin(), kOptimizeTasks.end(), id) == kOptimizeTasks.end()) continue;
    const std::optional<std::string> blocked = blocked_reason(id, env);
    if (blocked) {
      run.results.push_back({id, "skipped", blocked, {}});
      continue;
    }
    if (id == "dns_flush") {
      ++deferred_dns;
      continue;
    }
    const bool file_task = id == "broken_agents" || id == "saved_state";
    if (dry_run && !file_task) {
      run.results.push_back({id, "ok", std::nullopt, {}});
      continue;
    }
    if (file_task) {
      // A dry run checks the items as the real run will, and moves nothing.
      run.results.push_back(move_file_items(id, *home, now, items, dry_run, run.total_bytes));
    } else if (id == "quick_look") {
      run.results.push_back(run_commands(id, {{tools::qlmanage, {"-r", "cache"}, kQuickLookToolLimit}, {tools::qlmanage, {"-r"}, kQuickLookToolLimit}}));
    } else if (id == "launch_services") {
      run.results.push_back(run_commands(id, {{tools::lsregister, {"-r", "-domain", "local", "-domain", "user"}, kLaunchServicesToolLimit}}));
    } else if (id == "ds_store_network") {
      run.results.push_back(run_commands(
          id, {{tools::defaults, {"write", "com.apple.desktopservices", "DSDontWriteNetworkStores", "-bool", "true"}, kPreferenceToolLimit},
               {tools::defaults, {"write", "com.apple.desktopservices", "DSDontWriteUSBStores", "-bool", "true"}, kPreferenceToolLimit}}));
    } else if (id == "dock_refresh") {
      run.results.push_back(refresh_dock());
    }
  }
  if (deferred_dns > 0) {
    OptimizeResult outcome{"dns_flush", "ok", std::nullopt, {}};
    if (!dry_run) {
      std::string script;
      for (std::size_t i = 0; i < deferred_dns; ++i) {
        if (i > 0) script += "; ";
        script += kDnsFlushScript;
      }
      const std::string apple = "do shell script \"" + applescript_escape(script) + "\" with administrator privileges";
      auto out = run_command_output(system_path(tools::osascript), {"-e", apple}, kAdminPromptLimit);
      if (!out && out.error().find("-128") != std::string::npos)
        outcome = {"dns_flush", "cancelled", std::nullopt, {}};
      else if (!out)
        outcome = {"dns_flush", "error", out.error(), {}, tool_failure_reason(tools::osascript, out.error())};
    }
    for (std::size_t i = 0; i < deferred_dns; ++i) run.results.push_back(outcome);
  }
  return run;
}

CoreResult<OptimizeRun> run_optimize_recorded(const std::vector<std::string>& tasks,
                                              const std::vector<std::string>& items, bool dry_run) {
  return run_recorded_trash_action(
      dry_run, "optimize", [&] { return run_optimize_tasks(tasks, items, dry_run); },
      [](const CoreResult<OptimizeRun>& run) { return run ? run->total_bytes : std::uint64_t{0}; });
}

Json to_json(const OptimizeStatus& status) {
  Json env = Json::object();
  env["on_battery"] = status.env.on_battery;
  env["battery_percent"] = status.env.battery_percent ? Json(*status.env.battery_percent) : Json(nullptr);
  env["vpn_connected"] = status.env.vpn_connected;
  env["memory_pressure_critical"] = status.env.memory_pressure_critical;
  env["unread"] = status.env.unread;
  Json tasks = Json::array();
  for (const auto& t : status.tasks) {
    Json j = Json::object();
    j["id"] = t.id;
    j["admin"] = t.admin;
    j["blocked"] = t.blocked ? Json(*t.blocked) : Json(nullptr);
    j["items"] = t.items;
    // Only when some could not be checked: the other tasks keep the keys they always had.
    if (!t.unread.empty()) j["unread"] = t.unread;
    tasks.push_back(std::move(j));
  }
  Json j = Json::object();
  j["env"] = std::move(env);
  j["tasks"] = std::move(tasks);
  return j;
}

Json to_json(const OptimizeRun& run) {
  Json results = Json::array();
  for (const auto& r : run.results) {
    Json j = Json::object();
    j["id"] = r.id;
    j["outcome"] = r.outcome;
    j["detail"] = r.detail ? Json(*r.detail) : Json(nullptr);
    j["trashed"] = r.trashed;
    j["reason_kind"] = r.reason ? Json(std::string(reason_kind_name(r.reason->kind))) : Json(nullptr);
    j["tool"] = r.reason && !r.reason->tool.empty() ? Json(r.reason->tool) : Json(nullptr);
    // Only when some could not be read again: the other results keep the keys they always had.
    if (!r.unread.empty()) j["unread"] = r.unread;
    results.push_back(std::move(j));
  }
  Json j = Json::object();
  j["dry_run"] = run.dry_run;
  j["results"] = std::move(results);
  j["total_bytes"] = run.total_bytes;
  return j;
}

}  // namespace nimbra
