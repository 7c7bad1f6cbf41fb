// Golden answers of the applications commands through nimbra-call, on a temporary home and
// a fixture system root holding the application folder.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "engine/apps/bundle_fixtures.h"
#include "engine/apps/icon_image.h"
#include "engine/core/json.h"
#include "engine/core/runner.h"

namespace nimbra::host {
namespace {

using namespace std::string_literals;

struct Call {
  int code = -1;
  std::string out;
};

Call call(const std::string& root, const std::string& command, const std::string& args) {
  CommandSpec spec{NIMBRA_CALL_PATH, {"--system-root", root, command}, {}, {}};
  if (!args.empty()) spec.args.push_back(args);
  auto run = run_to_exit(spec, std::chrono::minutes(5));
  if (!run) return {};
  EXPECT_EQ(run->err, "") << command;
  return {run->exited ? run->code : -1, run->out};
}

void normalize(Json& v) {
  if (v.is_object()) {
    for (auto& [key, value] : v.items()) {
      if ((key == "size_bytes" || key == "total_bytes" || key == "modified_secs" || key == "last_modified_secs") &&
          value.is_number() && value != 0)
        value = "#";
      else if (key == "icon_base64" && value.is_string())
        value = "PNG";
      else
        normalize(value);
    }
  } else if (v.is_array()) {
    for (auto& item : v) normalize(item);
  } else if (v.is_string() && v.get<std::string>().starts_with("iVBORw0KGgo")) {
    v = "PNG";  // base64 of the PNG signature
  }
}

std::string golden(std::string text, const std::string& home, const std::string& root) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  for (auto [from, to] : {std::pair{home, std::string("~H")}, std::pair{root, std::string("~R")}})
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  auto doc = parse_json(text);
  if (!doc) return "unparsable: " + text;
  normalize(*doc);
  return to_json_text(*doc);
}

TEST(AppsCommands, Goldens) {
  testing::TempHome home;
  testing::TempDir root;
  const std::string apps = root / "Applications";
  std::string notes = testing::make_bundle(apps + "/Notes.app", {{"CFBundleIdentifier", "com.acme.Notes"},
                                                                 {"CFBundleName", "Notes"},
                                                                 {"CFBundleShortVersionString", "3.0"},
                                                                 {"CFBundleIconFile", "Notes"}});
  RgbaImage icon{128, 128, std::vector<std::uint8_t>(128 * 128 * 4, 0x80)};
  testing::write_file(notes + "/Contents/Resources/Notes.icns",
                      testing::icns_file_bytes({{"ic07", encode_png_rgba(icon).value()}}));
  testing::make_bundle(home / "Applications/Calc.app", {{"CFBundleIdentifier", "com.apple.Calc"}}, testing::PlistForm::Binary);
  testing::make_dirs(home / "Library/Caches/com.acme.Notes");
  testing::make_dirs(home / "Library/Group Containers/group.com.acme.Notes");
  testing::make_dirs(home / "Library/Caches/com.gone.App");
  testing::make_dirs(root / "proc");  // the process table: nothing runs

  struct Step {
    std::string command, args;
    int exit_code;
    std::string golden;
  };
  const std::vector<Step> steps = {
      {"list_apps", "", 0,
       R"J([{"name":"Calc","bundle_id":"com.apple.Calc","version":null,"path":"~H/Applications/Calc.app","size_bytes":"#","protected":true,"icon_base64":null,"bundle_unread":false,"folder_unread":false,"size_unread":false},{"name":"Notes","bundle_id":"com.acme.Notes","version":"3.0","path":"~R/Applications/Notes.app","size_bytes":"#","protected":false,"icon_base64":"PNG","bundle_unread":false,"folder_unread":false,"size_unread":false}])J"},
      {"app_icon", R"J({"path":"~R/Applications/Notes.app/Contents/MacOS/Notes"})J", 0, R"J("PNG")J"},
      {"app_icon", R"J({"path":null,"bundleHint":"com.acme.notes.helper"})J", 0, R"J("PNG")J"},
      {"app_icon", R"J({"bundleHint":"localfolder"})J", 0, "null"},
      {"app_icon", R"J({"path":"~H/Library/Caches/x"})J", 0, "null"},
      {"app_icon", R"J({"path":5})J", 1,
       R"J("invalid args `path` for command `app_icon`: invalid type: integer `5`, expected a string")J"},
      {"open_app", R"J({"path":"~R/Applications/Notes.app/Contents"})J", 1,
       R"J({"code":"not_in_applications","message":"~R/Applications/Notes.app/Contents não está em /Applications ou ~/Applications","params":{"path":"~R/Applications/Notes.app/Contents"}})J"},
      {"open_app", R"J({"path":"~R/Applications/Missing.app"})J", 1,
       R"J({"code":"io","message":"erro de E/S: No such file or directory (os error 2)","params":{"detail":"No such file or directory (os error 2)","reason_kind":"missing"}})J"},
      {"uninstall_app", R"J({"path":"~R/Applications/Notes.app","dryRun":true})J", 0,
       R"J({"dry_run":true,"keep_app":false,"app_running":false,"app":{"name":"Notes","bundle_id":"com.acme.Notes","version":"3.0","path":"~R/Applications/Notes.app","size_bytes":"#","protected":false,"icon_base64":"PNG","bundle_unread":false,"folder_unread":false,"size_unread":false},"items":[{"path":"~R/Applications/Notes.app","kind":"Aplicativo","size_bytes":"#","default_selected":true,"size_unread":false},{"path":"~H/Library/Caches/com.acme.Notes","kind":"Cache","size_bytes":"#","default_selected":true,"size_unread":false},{"path":"~H/Library/Group Containers/group.com.acme.Notes","kind":"Group Container (pode ser compartilhado)","size_bytes":"#","default_selected":false,"size_unread":false}],"total_bytes":"#","trashed":[],"errors":[],"extras":{"in_dock":false,"system_launch_items":[],"personal_data":[],"vendor_uninstaller":null,"security_software":false,"dock_unreadable":{"kind":"tool_unavailable","tool":"defaults"}},"dock_removed":false,"login_item_removed":false,"error_reasons":[],"dock_restart_failed":null,"left_out":[],"apps_not_read":[]})J"},
      {"uninstall_app_with_options",
       R"J({"path":"~R/Applications/Notes.app","dryRun":true,"skipPaths":["~H/Library/Caches/com.acme.Notes"],"keepApp":true,"removeFromDock":null})J",
       0,
       R"J({"dry_run":true,"keep_app":true,"app_running":false,"app":{"name":"Notes","bundle_id":"com.acme.Notes","version":"3.0","path":"~R/Applications/Notes.app","size_bytes":"#","protected":false,"icon_base64":"PNG","bundle_unread":false,"folder_unread":false,"size_unread":false},"items":[{"path":"~H/Library/Group Containers/group.com.acme.Notes","kind":"Group Container (pode ser compartilhado)","size_bytes":"#","default_selected":false,"size_unread":false}],"total_bytes":"#","trashed":[],"errors":[],"extras":{"in_dock":false,"system_launch_items":[],"personal_data":[],"vendor_uninstaller":null,"security_software":false,"dock_unreadable":{"kind":"tool_unavailable","tool":"defaults"}},"dock_removed":false,"login_item_removed":false,"error_reasons":[],"dock_restart_failed":null,"left_out":[],"apps_not_read":[]})J"},
      {"uninstall_app_with_options", R"J({"path":"~R/Applications/Notes.app","dryRun":true,"skipPaths":[]})J", 1,
       R"J("invalid args `keepApp` for command `uninstall_app_with_options`: command uninstall_app_with_options missing required key keepApp")J"},
      {"uninstall_app", R"J({"path":"~H/Applications/Calc.app","dryRun":true})J", 1,
       R"J({"code":"protected_app","message":"Calc é um app protegido do sistema","params":{"name":"Calc"}})J"},
      {"find_orphans", "", 0,
       R"J([{"bundle_id":"com.gone.App","items":[{"path":"~H/Library/Caches/com.gone.App","kind":"Cache","size_bytes":"#","modified_secs":"#","size_unread":false}],"total_bytes":"#","last_modified_secs":"#","recently_used":true,"may_contain_user_data":false}])J"},
      {"trash_orphans", R"J({"paths":["~H/Library/Caches/com.gone.App","rel"],"dryRun":true})J", 0,
       R"J({"dry_run":true,"total_bytes":"#","trashed":["~H/Library/Caches/com.gone.App"],"errors":[],"rejected":[{"code":"path_not_absolute","params":{"path":"rel"},"message":"rel: caminho precisa ser absoluto"}],"error_reasons":[]})J"},
      {"trash_orphans", R"J({"paths":[]})J", 1,
       R"J("invalid args `dryRun` for command `trash_orphans`: command trash_orphans missing required key dryRun")J"},
      {"uninstall_app", R"J({"path":"~R/Applications/Notes.app","dryRun":false})J", 0,
       R"J({"dry_run":false,"keep_app":false,"app_running":false,"app":{"name":"Notes","bundle_id":"com.acme.Notes","version":"3.0","path":"~R/Applications/Notes.app","size_bytes":"#","protected":false,"icon_base64":"PNG","bundle_unread":false,"folder_unread":false,"size_unread":false},"items":[{"path":"~R/Applications/Notes.app","kind":"Aplicativo","size_bytes":"#","default_selected":true,"size_unread":false},{"path":"~H/Library/Caches/com.acme.Notes","kind":"Cache","size_bytes":"#","default_selected":true,"size_unread":false},{"path":"~H/Library/Group Containers/group.com.acme.Notes","kind":"Group Container (pode ser compartilhado)","size_bytes":"#","default_selected":false,"size_unread":false}],"total_bytes":"#","trashed":["~R/Applications/Notes.app","~H/Library/Caches/com.acme.Notes","~H/Library/Group Containers/group.com.acme.Notes"],"errors":[],"extras":{"in_dock":false,"system_launch_items":[],"personal_data":[],"vendor_uninstaller":null,"security_software":false,"dock_unreadable":{"kind":"tool_unavailable","tool":"defaults"}},"dock_removed":false,"login_item_removed":false,"error_reasons":[],"dock_restart_failed":null,"left_out":[],"apps_not_read":[]})J"},
  };
  for (const Step& s : steps) {
    std::string args = s.args;
    for (std::size_t at; (at = args.find("~H")) != std::string::npos;) args.replace(at, 2, home.path());
    for (std::size_t at; (at = args.find("~R")) != std::string::npos;) args.replace(at, 2, root.path());
    Call c = call(root.path(), s.command, args);
    EXPECT_EQ(c.code, s.exit_code) << s.command << " " << s.args << "\n" << c.out;
    EXPECT_EQ(golden(c.out, home.path(), root.path()), s.golden) << s.command << " " << s.args;
  }
  // Previews left everything; the real run moved the plan and recorded it.
  EXPECT_TRUE(std::filesystem::exists(home / "Library/Caches/com.gone.App"));
  EXPECT_FALSE(std::filesystem::exists(notes));
  EXPECT_FALSE(std::filesystem::exists(home / "Library/Caches/com.acme.Notes"));
  Call history = call(root.path(), "trash_history", "");
  auto sessions = parse_json(history.out);
  ASSERT_TRUE(sessions) << history.out;
  ASSERT_EQ((*sessions)["sessions"].size(), 1u);
  EXPECT_EQ((*sessions)["sessions"][0]["source"], "uninstall");
  EXPECT_EQ((*sessions)["sessions"][0]["entries"].size(), 3u);
}

// Whether an application runs decides what its uninstall and its cache's clean may touch.
// Another user's process shows no executable, only its command line and its name: the
// command line tells the program only when it names it by a full path to a file; otherwise
// the name (the program's file name, cut to 15 bytes) tells it. An Info.plist that is no
// file at all was not read, as one that cannot be opened. Each real run leaves a running
// application's bundle and cache where they are, and moves those of one that does not run.
TEST(AppsCommands, AnApplicationRunningUnderAnotherUserKeepsItsBundleAndCache) {
  enum class Info { executable, no_executable, pipe, folder };
  struct Process {
    std::string comm;
    std::string exe;      // the exe link's target; empty: not shown
    std::string cmdline;  // arguments each ended by NUL; "~P": the program's full path
  };
  struct Case {
    std::string name;
    Info info;
    Process process;
    std::string uninstall, clean, remove;  // each command's refusal code, empty when it went through
  };
  const std::string running = "app_open_close_first";
  const Case cases[] = {
      {"started by a relative path", Info::executable, {"Acme Notes Desk", "", "./Acme Notes Desktop\0--sync\0"s},
       running, "app_running_skip", "unsafe_path"},
      {"started by another name", Info::executable, {"Acme Notes Desk", "", "notes\0"s}, running,
       "app_running_skip", "unsafe_path"},
      {"started by its full path", Info::executable, {"Acme Notes Desk", "", "~P\0--sync\0"s}, running,
       "app_running_skip", "unsafe_path"},
      {"no program named in Info.plist: the bundle's name", Info::no_executable, {"Acme Notes", "", "./Acme Notes\0"s},
       running, "app_running_skip", "unsafe_path"},
      {"a daemon of another user", Info::executable, {"cupsd", "", "cupsd\0-l\0"s}, "", "", ""},
      {"a program elsewhere named by its full path", Info::executable, {"Acme Notes Desk", "", "/bin/sh\0"s}, "", "",
       ""},
      {"Info.plist a pipe, the application running", Info::pipe, {"Acme Notes Desk", "~P", "~P\0"s}, "not_read",
       "not_read", "not_read"},
      {"Info.plist a folder, the application running", Info::folder, {"Acme Notes Desk", "~P", "~P\0"s}, "not_read",
       "not_read", "not_read"},
  };
  for (const auto& c : cases) {
    for (const std::string command : {"uninstall_app", "clean_selected", "clean_delete_permanently"}) {
      SCOPED_TRACE(c.name + ": " + command);
      testing::TempHome home;
      testing::TempDir root;
      std::map<std::string, std::string> values{{"CFBundleIdentifier", "com.acme.Notes"}};
      if (c.info != Info::no_executable) values["CFBundleExecutable"] = "Acme Notes Desktop";
      const std::string app = testing::make_bundle(root / "Applications/Acme Notes.app", values);
      const std::string program = app + "/Contents/MacOS/" + (c.info == Info::no_executable ? "Acme Notes" : "Acme Notes Desktop");
      testing::write_file(program, "binary");
      if (c.info == Info::pipe || c.info == Info::folder) {
        const std::string info = app + "/Contents/Info.plist";
        std::filesystem::remove(info);
        if (c.info == Info::pipe) {
          ASSERT_EQ(::mkfifo(info.c_str(), 0644), 0);
        } else {
          testing::make_dirs(info);
        }
      }
      const std::string cache = home / "Library/Caches/com.acme.Notes";
      testing::write_file(cache + "/cache.db", std::string(6'000'000, 'c'));  // a group of its own
      const std::string proc = root / "proc/412";
      testing::write_file(proc + "/comm", c.process.comm + "\n");
      std::string cmdline = c.process.cmdline;
      if (cmdline.starts_with("~P")) cmdline.replace(0, 2, program);
      testing::write_file(proc + "/cmdline", cmdline);
      if (!c.process.exe.empty()) {
        ASSERT_EQ(::symlink(program.c_str(), (proc + "/exe").c_str()), 0);
      }

      std::string args, refused;
      if (command == "uninstall_app") {
        args = R"J({"path":")J" + app + R"J(","dryRun":false})J";
        refused = c.uninstall;
      } else if (command == "clean_selected") {
        args = R"J({"ids":["user_caches/com.acme.Notes"],"dryRun":false})J";
        refused = c.clean;
      } else {
        args = R"J({"ids":["user_caches/com.acme.Notes"],"paths":[")J" + cache + R"J("],"wl":{}})J";
        refused = c.remove;
      }
      Call done = call(root.path(), command, args);
      auto answer = parse_json(done.out);
      ASSERT_TRUE(answer) << done.out;
      if (command == "clean_selected") {
        ASSERT_EQ(done.code, 0) << done.out;
        const Json& item = (*answer)["items"][0];
        EXPECT_EQ(item.contains("skipped") ? item["skipped"]["code"].get<std::string>() : "", refused) << done.out;
      } else {
        EXPECT_EQ(done.code, refused.empty() ? 0 : 1) << done.out;
        if (!refused.empty()) {
          EXPECT_EQ((*answer)["code"], refused) << done.out;
        }
      }
      EXPECT_EQ(std::filesystem::exists(cache + "/cache.db"), !refused.empty());
      if (command == "uninstall_app") {
        EXPECT_EQ(std::filesystem::exists(program), !refused.empty());
      }
    }
  }
}

}  // namespace
}  // namespace nimbra::host
