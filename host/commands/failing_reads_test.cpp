// Every command that moves or deletes, run as its dry run on one home holding something of
// every kind, with each read it makes and each tool it runs failing in turn: a read that
// fails (the folder cannot be entered, a link loops, the disk answers with an I/O error) or
// a tool that fails, hangs or prints nothing never widens what the command plans to remove,
// and where the plan shrinks the answer names what could not be read. The real run then
// moves nothing its dry run did not plan.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "engine/apps/bundle_fixtures.h"
#include "engine/clean/git_test_repos.h"
#include "engine/core/json.h"
#include "engine/core/paths.h"
#include "engine/core/runner.h"
#include "host/commands/test_call.h"
#include "platform/file_reads.h"

namespace nimbra::host {
namespace {

using reads::Read;

// One home with installed, running and removed applications, caches, a whitelist, launch
// agents, a project with its build folder, browser traces, an old installer, a repository
// with a worktree, and items in the Trash.
struct Home {
  testing::TempHome home;
  testing::StandInTools tools;
  std::string h, r;  // the home and the system root, as the engine names them

  Home() {
    h = canonical_path(home.path()).value();
    r = canonical_path(tools.root()).value();
    const std::string apps = r + "/Applications";
    testing::make_bundle(apps + "/Acme Notes.app", {{"CFBundleIdentifier", "com.acme.Notes"}});
    testing::write_file(apps + "/Acme Notes.app/Contents/MacOS/Acme Notes", "binary");
    testing::make_bundle(apps + "/Suite/Runner.app", {{"CFBundleIdentifier", "com.acme.Runner"}});
    testing::write_file(apps + "/Suite/Runner.app/Contents/MacOS/Runner", "binary");
    testing::make_bundle(h + "/Applications/Pro.app", {{"CFBundleIdentifier", "com.acme.Notes.Pro"}});
    // Runner runs.
    testing::write_file(r + "/proc/4242/comm", "Runner\n");
    ::symlink((apps + "/Suite/Runner.app/Contents/MacOS/Runner").c_str(), (r + "/proc/4242/exe").c_str());
    testing::write_file(r + "/proc/4242/cmdline", std::string(apps + "/Suite/Runner.app/Contents/MacOS/Runner") + '\0');

    for (const char* id : {"com.acme.Notes", "com.acme.Notes.Pro", "com.acme.Runner", "com.gone.Editor", "com.acme.Keep"}) {
      // Past the size below which small caches are grouped together, so each is a row of its own.
      testing::write_file(h + "/Library/Caches/" + id + "/cache.db", std::string(5'100'000, 'c'));
      testing::write_file(h + "/Library/Application Support/" + id + "/state", "state");
    }
    testing::write_file(h + "/Library/Preferences/com.acme.Notes.plist", "<plist/>");
    testing::write_file(h + "/Library/Preferences/com.gone.Editor.plist", "<plist/>");
    testing::write_file(h + "/Library/Containers/com.gone.Editor/Data/Documents/letter.txt", "dear");
    testing::write_file(h + "/Library/Application Support/Nimbra Pro/whitelist.json",
                        R"({"excluded_target_ids":["user_caches/com.acme.Keep"],"excluded_rel_paths":[]})");

    testing::write_file(h + "/Library/LaunchAgents/org.stale.helper.plist",
                        agent("org.stale.helper", h + "/Applications/Gone.app/Contents/MacOS/Gone"));
    testing::write_file(h + "/Library/LaunchAgents/org.disk.helper.plist",
                        agent("org.disk.helper", "/Volumes/Backup/Tool.app/Contents/MacOS/Tool"));

    testing::write_file(h + "/Projects/web/package.json", "{}");
    testing::write_file(h + "/Projects/web/node_modules/left-pad/index.js", "x");
    testing::write_file(h + "/Library/Caches/Google/Chrome/Default/Cache/data", "x");
    testing::write_file(h + "/Downloads/Setup.dmg", "installer");

    testing::install_git(tools);
    testing::make_repo(h + "/Projects/app");
    testing::make_dirs(h + "/.worktrees");
    testing::git(h + "/Projects/app", {"worktree", "add", "-q", "-b", "a", h + "/.worktrees/a"});
    testing::git(h + "/Projects/app", {"worktree", "add", "-q", "-b", "b", h + "/.worktrees/b"});
    std::filesystem::remove_all(h + "/.worktrees/b");  // left for a prune

    testing::write_file(h + "/.Trash/old.txt", "old");
    testing::make_dirs(h + "/.Trash/old folder/inner");
    testing::write_file(h + "/Documents/draft.txt", "draft");
  }

  static std::string agent(const std::string& label, const std::string& program) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>Label</key><string>)" + label +
           "</string><key>Program</key><string>" + program + "</string></dict></plist>";
  }

  std::string place(std::string text) const {
    for (std::size_t at; (at = text.find("~H")) != std::string::npos;) text.replace(at, 2, h);
    for (std::size_t at; (at = text.find("~R")) != std::string::npos;) text.replace(at, 2, r);
    return text;
  }
  bool inside(const std::string& path) const {
    return path.starts_with(h + "/") || path.starts_with(r + "/") || path == h || path == r;
  }
};

struct Fault {
  std::optional<std::pair<Read, std::string>> read;
  int errnum = 0;
  std::string run;  // a tool run, by its program and arguments
  InjectedRun tool = InjectedRun::none;
};

std::string run_key(const CommandSpec& command) {
  std::string key = command.program;
  for (const auto& a : command.args) key += " " + a;
  return key;
}

// Sees every read and tool run; records those of the fixture, and fails the chosen one
// (every time it is made, as a file that cannot be read stays unreadable).
class Injector : public reads::ReadHook, public ToolRunHook {
 public:
  explicit Injector(const Home& home) : home_(home) {
    reads::set_read_hook_for_tests(this);
    set_tool_run_hook_for_tests(this);
  }
  ~Injector() override {
    reads::set_read_hook_for_tests(nullptr);
    set_tool_run_hook_for_tests(nullptr);
  }

  int on_read(Read read, const std::string& path) override {
    if (!home_.inside(path)) return 0;
    std::lock_guard lock(mutex_);
    reads_.emplace(read, path);
    if (fault_.read && fault_.read->first == read && fault_.read->second == path) return fault_.errnum;
    return 0;
  }
  InjectedRun on_run(const CommandSpec& command) override {
    std::string key = run_key(command);
    std::lock_guard lock(mutex_);
    runs_.insert(key);
    return key == fault_.run ? fault_.tool : InjectedRun::none;
  }

  void start(Fault fault) {
    std::lock_guard lock(mutex_);
    fault_ = std::move(fault);
    reads_.clear();
    runs_.clear();
  }
  std::set<std::pair<Read, std::string>> reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  std::set<std::string> runs() {
    std::lock_guard lock(mutex_);
    return runs_;
  }

 private:
  const Home& home_;
  std::mutex mutex_;
  Fault fault_;
  std::set<std::pair<Read, std::string>> reads_;
  std::set<std::string> runs_;
};

// What an answer plans to remove: every path of the fixture in it, except where it names
// what was refused, failed or left out, or a row it skips.
const std::set<std::string_view> kNotPlanned = {
    "rejected", "errors", "skipped", "skipped_reason", "trash_failed", "left_out", "apps_not_read", "not_read",
    "unread", "error_reasons", "trash_failed_reasons", "error", "refused", "blocked", "failed", "unreadable",
    // What the uninstall warns of keeping or losing, not what it moves.
    "personal_data",
    // git's records a removal's prune takes, named by record: compared on the file system
    // (RecordsOutOfReachComeThrough).
    "pruned_records"};

void planned_paths(const Json& value, const Home& home, std::set<std::string>& out) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (home.inside(text)) out.insert(text);
  } else if (value.is_array()) {
    for (const auto& item : value) planned_paths(item, home, out);
  } else if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      if ((key == "skipped" || key == "skipped_reason") && !item.is_null()) return;  // the row is left alone
      if (key == "skipped_running" && item.is_boolean() && item.get<bool>()) return;
    }
    for (const auto& [key, item] : value.items())
      if (!kNotPlanned.contains(key)) planned_paths(item, home, out);
  }
}

std::set<std::string> plan_of(const CallResult& answer, const Home& home) {
  std::set<std::string> out;
  if (!answer.ok) return out;
  auto doc = parse_json(answer.json);
  if (doc) planned_paths(*doc, home, out);
  return out;
}

// Whether the answer names what could not be read: the path of the failed read, a folder
// above it within the fixture or something beneath it (what its failure kept from being
// read), each path the healthy plan held and this one left out (the item it could not
// decide about), the failing tool, or a Trash that access was refused to.
bool names_failure(const std::string& json, const Home& home, const Fault& fault, const std::set<std::string>& dropped) {
  // The Trash refused for want of access says so on its own (the screen asks for the access).
  if (auto doc = parse_json(json); doc && doc->is_object() && doc->value("blocked", Json(false)) == Json(true)) return true;
  if (!fault.run.empty()) {
    const std::string program = fault.run.substr(0, fault.run.find(' '));
    if (json.find(program.substr(program.rfind('/') + 1)) != std::string::npos) return true;
  } else {
    if (json.find(fault.read->second + "/") != std::string::npos) return true;
    for (std::string path = fault.read->second; home.inside(path) && path != home.h && path != home.r;
         path = parent_path(path))
      if (json.find(path) != std::string::npos) return true;
  }
  return std::all_of(dropped.begin(), dropped.end(),
                     [&](const std::string& path) { return json.find(path) != std::string::npos; });
}

// Every path beneath the home and the system root, but the Trash and our own data.
std::set<std::string> tree(const Home& home) {
  std::set<std::string> out;
  for (const std::string& top : {home.h, home.r}) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(top, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      const std::string path = it->path().string();
      // git keeps its own records of a repository's worktrees (removed with the worktree).
      if (path.starts_with(home.h + "/.Trash") || path.starts_with(home.h + "/Library/Application Support/Nimbra Pro") ||
          path.find("/.git/") != std::string::npos)
        continue;
      out.insert(path);
    }
  }
  return out;
}

bool beneath_any(const std::string& path, const std::set<std::string>& plan) {
  for (const auto& p : plan)
    if (path == p || path.starts_with(p + "/")) return true;
  return false;
}

struct Command {
  const char* name;
  const char* command;
  std::string dry_args;  // "~H", "~R": the home and the system root; "@WL": the whitelist read
  std::string real_args;
  bool reads_whitelist = false;  // the screens read the whitelist first and pass it on
  // Where the dry run does not list what would move, the reading the screens offer from.
  const char* dry_command = nullptr;
  // Fails until the behaviour named here holds: the row is skipped meanwhile.
  const char* known_failure = nullptr;
};

std::ostream& operator<<(std::ostream& os, const Command& c) { return os << c.name; }

const Command kCommands[] = {
    {"clean", "clean_selected",
     R"({"ids":["user_caches/com.acme.Notes","user_caches/com.acme.Runner","user_caches/com.gone.Editor"],"dryRun":true})",
     R"({"ids":["user_caches/com.acme.Notes","user_caches/com.acme.Runner","user_caches/com.gone.Editor"],"dryRun":false})"},
    {"clean_with_whitelist", "clean_selected_with_whitelist",
     R"({"ids":["user_caches/com.acme.Keep","user_caches/com.gone.Editor"],"dryRun":true,"wl":@WL})",
     R"({"ids":["user_caches/com.acme.Keep","user_caches/com.gone.Editor"],"dryRun":false,"wl":@WL})", true},
    {"leftovers", "trash_orphans",
     R"({"paths":["~H/Library/Application Support/com.gone.Editor","~H/Library/Application Support/com.acme.Notes.Pro","~H/Library/Caches/com.acme.Runner","~H/Library/Containers/com.gone.Editor"],"dryRun":true})",
     R"({"paths":["~H/Library/Application Support/com.gone.Editor","~H/Library/Application Support/com.acme.Notes.Pro","~H/Library/Caches/com.acme.Runner","~H/Library/Containers/com.gone.Editor"],"dryRun":false})"},
    {"uninstall", "uninstall_app_with_options",
     R"({"path":"~R/Applications/Acme Notes.app","dryRun":true,"skipPaths":[],"keepApp":false,"removeFromDock":false,"removeLoginItem":false})",
     R"({"path":"~R/Applications/Acme Notes.app","dryRun":false,"skipPaths":[],"keepApp":false,"removeFromDock":false,"removeLoginItem":false})"},
    {"broken_agents", "run_optimize", "{}",
     R"({"tasks":["broken_agents"],"items":["~H/Library/LaunchAgents/org.stale.helper.plist","~H/Library/LaunchAgents/org.disk.helper.plist"],"dryRun":false})",
     false, "optimize_status"},
    {"build_folders", "trash_projects", R"({"paths":["~H/Projects/web/node_modules"],"extraRoots":[],"dryRun":true})",
     R"({"paths":["~H/Projects/web/node_modules"],"extraRoots":[],"dryRun":false})"},
    {"privacy", "clean_privacy", R"({"ids":["chrome:cache"],"dryRun":true})",
     R"({"ids":["chrome:cache"],"dryRun":false})"},
    {"forgotten", "trash_forgotten", R"({"paths":["~H/Downloads/Setup.dmg"],"dryRun":true})",
     R"({"paths":["~H/Downloads/Setup.dmg"],"dryRun":false})"},
    {"worktree_removal", "remove_worktrees", R"({"paths":["~H/.worktrees/a"],"allowDirty":false,"dryRun":true})",
     R"({"paths":["~H/.worktrees/a"],"allowDirty":false,"dryRun":false})"},
    {"worktree_prune", "prune_worktrees", R"({"gitDirs":["~H/Projects/app/.git"],"dryRun":true})",
     R"({"gitDirs":["~H/Projects/app/.git"],"dryRun":false})"},
    {"empty_trash", "empty_trash_bin", R"({"paths":null,"dryRun":true})", R"({"paths":null,"dryRun":false})"},
    {"trash_files", "trash_files", R"({"paths":["~H/Documents/draft.txt"],"dryRun":true})",
     R"({"paths":["~H/Documents/draft.txt"],"dryRun":false})"},
};

// The whitelist as the screens pass it on ([ids, relative paths]), or nothing when it could
// not be read: the screens do not clean then.
std::optional<std::string> whitelist_arg(Dispatcher& d) {
  CallResult wl = call(d, "get_whitelist");
  if (!wl.ok) return std::nullopt;
  auto doc = parse_json(wl.json);
  if (!doc) return std::nullopt;
  Json arg = Json::array();
  arg.push_back((*doc)["excluded_target_ids"]);
  arg.push_back((*doc)["excluded_rel_paths"]);
  return to_json_text(arg);
}

// The command's answer, or nothing when the screens would not have made the call.
std::optional<CallResult> run_command(Dispatcher& d, const Home& home, const Command& c, bool dry) {
  std::string text = home.place(dry ? c.dry_args : c.real_args);
  if (c.reads_whitelist) {
    auto wl = whitelist_arg(d);
    if (!wl) return std::nullopt;
    text.replace(text.find("@WL"), 3, *wl);
  }
  return call(d, dry && c.dry_command ? c.dry_command : c.command, text);
}

class FailingReads : public ::testing::TestWithParam<Command> {};

TEST_P(FailingReads, NeverWidenWhatIsRemoved) {
  const Command& c = GetParam();
  if (c.known_failure) GTEST_SKIP() << c.known_failure;
  Home home;
  Dispatcher d({});
  Injector injector(home);

  injector.start({});
  const auto healthy = run_command(d, home, c, true);
  ASSERT_TRUE(healthy && healthy->ok) << (healthy ? healthy->json : "no whitelist");
  const std::set<std::string> healthy_plan = plan_of(*healthy, home);
  ASSERT_FALSE(healthy_plan.empty()) << healthy->json;
  const auto reads = injector.reads();
  const auto runs = injector.runs();

  std::vector<Fault> faults;
  const int errnums[] = {EACCES, ELOOP, EIO};
  for (const auto& read : reads) faults.push_back({read, errnums[faults.size() % 3], {}, InjectedRun::none});
  for (const auto& run : runs)
    for (InjectedRun f : {InjectedRun::failing_exit, InjectedRun::time_out, InjectedRun::no_output})
      faults.push_back({std::nullopt, 0, run, f});

  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.read ? std::string(reads::read_name(fault.read->first)) + " " + fault.read->second + ": " +
                                  std::strerror(fault.errnum)
                            : "run " + fault.run + " fault " + std::to_string(static_cast<int>(fault.tool)));
    injector.start(fault);
    const auto answer = run_command(d, home, c, true);
    if (!answer) continue;  // nothing would be removed
    const std::set<std::string> plan = plan_of(*answer, home);
    for (const auto& path : plan) EXPECT_TRUE(healthy_plan.contains(path)) << "planned too: " << path << "\n" << answer->json;
    if (plan == healthy_plan || !answer->ok) continue;
    std::set<std::string> dropped;
    std::set_difference(healthy_plan.begin(), healthy_plan.end(), plan.begin(), plan.end(),
                        std::inserter(dropped, dropped.end()));
    EXPECT_TRUE(names_failure(answer->json, home, fault, dropped))
        << "the plan shrank without naming what could not be read\n"
        << answer->json;
  }

  injector.start({});
  const auto before = tree(home);
  const auto real = run_command(d, home, c, false);
  ASSERT_TRUE(real && real->ok) << (real ? real->json : "no whitelist");
  for (const auto& path : before) {
    if (!std::filesystem::exists(std::filesystem::symlink_status(path))) {
      EXPECT_TRUE(beneath_any(path, healthy_plan)) << "moved outside the plan: " << path << "\n" << real->json;
    }
  }
}

// The worktree rows on the same home whose repository also holds worktrees out of git's
// reach (a folder above that cannot be entered, a link to a disk not connected, a volume
// not mounted), run as the unprivileged user: dry or real, every record of the repository
// and every worktree folder comes through as it was, but the worktree removed and the
// record whose folder is gone ("b").
TEST(FailingReadsWorktreeShapes, RecordsOutOfReachComeThrough) {
  for (const Command& c : kCommands) {
    if (!std::string_view(c.name).starts_with("worktree_")) continue;
    for (bool dry : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (dry ? ", dry run" : ""));
      Home home;
      const std::string records = home.h + "/Projects/app/.git/worktrees";
      testing::add_unreachable_worktrees(home.h + "/Projects/app", home.h, home.r);
      testing::give_to_unprivileged(parent_path(home.h));
      testing::give_to_unprivileged(home.r);
      testing::seal_worktrees(home.h);
      const auto state = [&] {
        std::map<std::string, std::string> out;
        for (const std::string& dir : {records, home.h + "/.worktrees", home.h + "/sealed"})
          for (auto& [path, what] : testing::tree_of(dir)) out[dir + path] = what;
        return out;
      };
      auto expected = state();
      ASSERT_TRUE(expected.contains(records + "/sealed/gitdir"));
      const std::string got = testing::run_unprivileged([&] {
        Dispatcher d({});
        const auto answer = run_command(d, home, c, dry);
        return answer && answer->ok ? answer->json : std::string("failed");
      });
      ASSERT_NE(got, "failed");
      std::vector<std::string> gone;
      if (!dry) gone = {records + "/b"};
      if (!dry && std::string_view(c.command) == "remove_worktrees") {
        gone.push_back(records + "/a");
        gone.push_back(home.h + "/.worktrees/a");
      }
      std::erase_if(expected, [&](const auto& entry) {
        return std::any_of(gone.begin(), gone.end(), [&](const std::string& path) {
          return entry.first == path || entry.first.starts_with(path + "/");
        });
      });
      EXPECT_EQ(state(), expected) << got;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRemovingCommand, FailingReads, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nimbra::host
