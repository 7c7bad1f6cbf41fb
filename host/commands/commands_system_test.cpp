// Golden answers of the status, volume-space and snapshot commands through the nimbra-call
// program, on fixture system roots: a Linux /proc tree, and stand-ins for the macOS tools.
#include <gtest/gtest.h>

#include "base/testing/fixture.h"
#include "engine/core/json.h"
#include "engine/core/runner.h"
#include "host/commands/test_call.h"
#include <unistd.h>

#include <map>
#include <vector>

namespace nimbra::host {
namespace {

using testing::StandInTools;
using testing::TempDir;

struct Output {
  int code = -1;
  std::string out;
};

Output nimbra_call(const std::string& root, const std::string& command, const std::string& args = "") {
  std::vector<std::string> argv = {"--system-root", root, command};
  if (!args.empty()) argv.push_back(args);
  auto run = run_to_exit(CommandSpec{NIMBRA_CALL_PATH, argv, {}, {}}, std::chrono::minutes(5));
  if (!run) return {};
  if (run->exited && run->code == 0) {
    EXPECT_EQ(run->err, "") << command;
  }
  if (!run->err.empty()) return {run->exited ? run->code : -1, run->err};
  std::string out = run->out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return {run->exited ? run->code : -1, out};
}

// Byte counts of real volumes differ from machine to machine.
std::string golden_form(const std::string& text) {
  auto doc = parse_json(text);
  if (!doc) return "unparsable: " + text;
  auto blur = [](Json& object) {
    for (auto& [key, value] : object.items())
      if (key.ends_with("_bytes") && value.is_number() && value != 0) value = "#";
  };
  if (doc->is_object()) {
    if (doc->contains("disks"))
      for (auto& disk : (*doc)["disks"]) blur(disk);
    if (doc->contains("free_bytes")) blur(*doc);
  }
  return to_json_text(*doc);
}

TEST(SystemCommands, StatusOfALinuxFixtureTree) {
  TempDir root;
  testing::write_file(root / "proc/meminfo",
                      "MemTotal: 4000 kB\nMemAvailable: 1000 kB\nSwapTotal: 1000 kB\nSwapFree: 250 kB\n"
                      "AnonPages: 1500 kB\nShmem: 100 kB\nKernelStack: 50 kB\nPageTables: 50 kB\nSUnreclaim: 100 kB\n"
                      "Cached: 600 kB\nSReclaimable: 200 kB\n");
  testing::write_file(root / "proc/cpuinfo", "processor\t: 0\nmodel name\t: AMD EPYC\n\nprocessor\t: 1\nmodel name\t: AMD EPYC\n");
  testing::write_file(root / "proc/stat", "cpu  100 0 50 800 50 0 0 0 0 0\n");
  testing::write_file(root / "proc/uptime", "93784.20 1000.00\n");
  testing::write_file(root / "proc/sys/kernel/ostype", "Linux\n");
  testing::write_file(root / "proc/sys/kernel/hostname", "buildbox\n");
  testing::write_file(root / "etc/os-release", "VERSION_ID=\"12\"\n");
  testing::write_file(root / "proc/self/mounts", "/dev/vda / ext4 rw 0 0\nproc /proc proc rw 0 0\n");
  testing::write_file(root / "sys/class/block/vda/removable", "0\n");

  Output o = nimbra_call(root.path(), "system_status");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(golden_form(o.out),
            R"({"os_name":"Linux","os_version":"12","host_name":"buildbox","uptime_secs":93784,"cpu_brand":"AMD EPYC",)"
            R"("cpu_count":2,"cpu_usage_percent":null,"mem_total_bytes":4096000,"mem_used_bytes":1843200,)"
            R"("swap_total_bytes":1024000,"swap_used_bytes":768000,"disks":[{"name":"/dev/vda","mount_point":"/",)"
            R"("file_system":"ext4","total_bytes":"#","available_bytes":"#","removable":false}],)"
            R"("memory":{"total_bytes":4096000,"app_bytes":1638400,"wired_bytes":204800,"compressed_bytes":0,)"
            R"("cached_files_bytes":716800,"used_bytes":1843200,"free_bytes":1536000,"pressure":null},)"
            // The fixture's processor times do not move, and it has no pressure figures.
            R"("unread":["cpuUsage","pressure"]})");
}

TEST(SystemCommands, StatusFromTheMacTools) {
  StandInTools tools;
  tools.add_script(tools::sysctl,
                   "case \"$1\" in\n"
                   "  kern.ostype) echo 'kern.ostype: Darwin';;\n"
                   "  kern.osproductversion) echo 'kern.osproductversion: 12.6';;\n"
                   "  kern.hostname) echo 'kern.hostname: studio.local';;\n"
                   "  machdep.cpu.brand_string) echo 'machdep.cpu.brand_string: Apple M1 Pro';;\n"
                   "  hw.logicalcpu) echo 'hw.logicalcpu: 8';;\n"
                   "  hw.memsize) echo 'hw.memsize: 17179869184';;\n"
                   "  vm.swapusage) echo 'vm.swapusage: total = 1024.00M  used = 259.75M  free = 764.25M  (encrypted)';;\n"
                   "  -n) echo 4;;\n"
                   "  *) echo \"sysctl: unknown oid '$1'\" >&2; exit 1;;\n"
                   "esac\n");
  tools.add(tools::vm_stat,
            "Mach Virtual Memory Statistics: (page size of 16384 bytes)\n"
            "Pages wired down:     100000.\nPages purgeable:     1000.\nFile-backed pages:     200000.\n"
            "Anonymous pages:     300000.\nPages occupied by compressor:     50000.\n");
  Output o = nimbra_call(tools.root(), "system_status");
  EXPECT_EQ(o.code, 0);
  // No boot time: uptime 0. No /proc tree: no usage and no disks.
  EXPECT_EQ(golden_form(o.out),
            R"({"os_name":"Darwin","os_version":"12.6","host_name":"studio.local","uptime_secs":0,)"
            R"("cpu_brand":"Apple M1 Pro","cpu_count":8,"cpu_usage_percent":null,"mem_total_bytes":17179869184,)"
            R"("mem_used_bytes":7356416000,"swap_total_bytes":1073741824,"swap_used_bytes":272367616,"disks":[],)"
            R"("memory":{"total_bytes":17179869184,"app_bytes":4898816000,"wired_bytes":1638400000,)"
            R"("compressed_bytes":819200000,"cached_files_bytes":3293184000,"used_bytes":7356416000,)"
            R"("free_bytes":6530269184,"pressure":"critical"},"unread":["uptime","cpuUsage","disk"]})");
}

TEST(SystemCommands, VolumeSpaceAndSnapshots) {
  StandInTools tools;
  Output volume = nimbra_call(tools.root(), "volume_space");
  EXPECT_EQ(volume.code, 0);
  EXPECT_EQ(golden_form(volume.out),
            R"({"mount_point":"/","total_bytes":"#","available_bytes":"#","free_bytes":"#","purgeable_bytes":0})");

  Output none = nimbra_call(tools.root(), "list_local_snapshots");
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.out, R"({"available":false,"snapshots":[],"failure":null,"error":null})");

  tools.add(tools::tmutil,
            "Snapshots for volume group containing disk /:\n"
            "com.apple.os.update-5F3A\n"
            "com.apple.TimeMachine.2024-03-05-141530.local\n"
            "com.apple.TimeMachine.2024-03-06-090000.local (dataless)\n");
  Output listed = nimbra_call(tools.root(), "list_local_snapshots");
  EXPECT_EQ(listed.code, 0);
  EXPECT_EQ(listed.out,
            R"({"available":true,"snapshots":[)"
            R"({"name":"com.apple.TimeMachine.2024-03-06-090000.local","kind":"time_machine","date":"2024-03-06T09:00:00"},)"
            R"({"name":"com.apple.TimeMachine.2024-03-05-141530.local","kind":"time_machine","date":"2024-03-05T14:15:30"},)"
            R"({"name":"com.apple.os.update-5F3A","kind":"os_update","date":null}],"failure":null,"error":null})");
}

TEST(SystemCommands, StatusExtrasFromTheMacTools) {
  StandInTools tools;
  tools.add_script(tools::ps, "if [ \"$1\" = -o ]; then echo \"$4 501 0.0 1 nimbra-call\"; exit 0; fi\n"
                              "echo ' 10 501 1,5 2 /Applications/A App.app/Contents/MacOS/A App'\n"
                              "echo ' 11 0 nan 4 /usr/libexec/logd'\n");
  tools.add(tools::pmset, "Now drawing from 'AC Power'\n -InternalBattery-0 (id=1)\t80%; charging;\n");
  tools.add(tools::ioreg, R"("Device Utilization %"=12)");
  Output extras = nimbra_call(tools.root(), "status_extras");
  EXPECT_EQ(extras.code, 0);
  EXPECT_EQ(extras.out,
            R"({"net_rx_total":0,"net_tx_total":0,"disk_read_bytes":0,"disk_written_bytes":0,"load_avg":[0.0,0.0,0.0],)"
            R"("battery_percent":80,"on_battery":false,"thermal":null,"gpu_percent":12.0,"processes":[)"
            R"({"pid":11,"name":"logd","cpu_percent":null,"mem_bytes":4096,"disk_bytes":0,"mine":false},)"
            R"({"pid":10,"name":"A App","cpu_percent":1.5,"mem_bytes":2048,"disk_bytes":0,"mine":true}],)"
            // No /proc tree for the platform's figures; one pmset answer for both reports,
            // which is no thermal report.
            R"("unread":["network","diskIo","load","thermal"]})");
}

TEST(SystemCommands, KillProcessArgumentsAndProtectedPids) {
  StandInTools tools;
  tools.add(tools::ps, "", 1);  // as ps answers for a pid nobody holds
  tools.add(tools::kill, "");
  for (const char* args : {R"({"pid":0,"name":"x"})", R"({"pid":1,"name":"launchd"})"}) {
    Output out = nimbra_call(tools.root(), "kill_process", args);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.out, R"("protected")");
  }
  Output gone = nimbra_call(tools.root(), "kill_process", R"({"pid":4000000,"name":"x"})");
  EXPECT_EQ(gone.out, R"("not_found")");
  for (const char* args : {R"({"pid":-1,"name":"x"})", R"({"pid":1.5,"name":"x"})", R"({"pid":4294967296,"name":"x"})",
                           R"({"pid":5})", R"({"name":"x"})"}) {
    Output bad = nimbra_call(tools.root(), "kill_process", args);
    EXPECT_NE(bad.code, 0) << args;
  }
  EXPECT_TRUE(tools.calls(tools::kill).empty());
}

TEST(SystemCommands, DoctorAndOptimizeShapes) {
  testing::TempHome home;
  StandInTools tools;
  Output doctor = nimbra_call(tools.root(), "run_doctor");
  EXPECT_EQ(doctor.code, 0);
  auto report = parse_json(doctor.out);
  ASSERT_TRUE(report) << doctor.out;
  EXPECT_EQ((*report)["checks"].size(), 6u);
  EXPECT_EQ((*report)["checks"][0]["id"], "full_disk_access");
  EXPECT_NE((*report)["arch"], "");

  Output status = nimbra_call(tools.root(), "optimize_status");
  EXPECT_EQ(status.code, 0);
  auto parsed = parse_json(status.out);
  ASSERT_TRUE(parsed) << status.out;
  EXPECT_EQ((*parsed)["tasks"].size(), 7u);

  Output dry = nimbra_call(tools.root(), "run_optimize", R"({"tasks":["quick_look","x"],"items":[],"dryRun":true})");
  EXPECT_EQ(dry.out, R"({"dry_run":true,"results":[{"id":"quick_look","outcome":"ok","detail":null,"trashed":[],"reason_kind":null,"tool":null}],"total_bytes":0})");
  Output missing = nimbra_call(tools.root(), "run_optimize", R"({"tasks":[],"items":[]})");
  EXPECT_NE(missing.code, 0);
}

// A macOS tool that never answers: each command that runs it gives up on it at its limit
// (cut short here), answers as it does for a failing tool, and leaves nothing running.
TEST(SystemCommands, AToolThatNeverExitsIsGivenUpOn) {
  struct Case {
    const char* command;
    const char* args;
    std::string_view hanging;
    std::string expect;  // a piece of the answer
  };
  const std::string ran_out = R"("outcome":"error","detail":"sem resposta em 2s")";
  const Case cases[] = {
      {"system_status", "{}", tools::sysctl, "\"os_name\""},
      {"system_status", "{}", tools::vm_stat, "\"memory\":null"},
      {"status_extras", "{}", tools::ps, "\"processes\""},
      {"status_extras", "{}", tools::pmset, "\"thermal\":null"},
      {"status_extras", "{}", tools::ioreg, "\"gpu_percent\":null"},
      {"list_local_snapshots", "{}", tools::tmutil,
       R"({"available":false,"snapshots":[],"failure":{"kind":"timed_out","tool":"tmutil"})"},
      // ps that never answers tells nothing of the process: the quit failed.
      {"kill_process", R"({"pid":4242,"name":"victim"})", tools::ps, R"("failed")"},
      {"kill_process", R"({"pid":4242,"name":"victim"})", tools::kill, R"("failed")"},
      {"run_doctor", "{}", tools::vm_stat, "\"memory_pressure\""},
      {"run_doctor", "{}", tools::sysctl, "\"memory_pressure\""},
      {"optimize_status", "{}", tools::pmset, "\"tasks\""},
      {"optimize_status", "{}", tools::scutil, "\"tasks\""},
      {"optimize_status", "{}", tools::sysctl, "\"tasks\""},
      {"run_optimize", R"({"items":[],"dryRun":false,"tasks":["quick_look"]})", tools::qlmanage, ran_out},
      {"run_optimize", R"({"items":[],"dryRun":false,"tasks":["launch_services"]})", tools::lsregister, ran_out},
      {"run_optimize", R"({"items":[],"dryRun":false,"tasks":["ds_store_network"]})", tools::defaults, ran_out},
      {"run_optimize", R"({"items":[],"dryRun":false,"tasks":["dns_flush"]})", tools::osascript, ran_out},
      // Without pgrep's answer the Dock was never restarted.
      {"run_optimize", R"({"items":[],"dryRun":false,"tasks":["dock_refresh"]})", tools::pgrep, ran_out},
      {"run_optimize", R"({"items":[],"dryRun":false,"tasks":["dock_refresh"]})", tools::kill, ran_out},
      {"run_optimize", R"({"items":[],"dryRun":false,"tasks":["launch_services"]})", tools::pmset, "launch_services"},
      {"run_optimize", R"({"items":[],"dryRun":false,"tasks":["dns_flush"]})", tools::scutil, "dns_flush"},
  };
  const std::string uid = std::to_string(::getuid());
  for (const auto& c : cases) {
    const std::string name = std::string(c.command) + " with " + std::string(c.hanging);
    testing::TempHome home;
    StandInTools tools;
    // The tools around the hanging one answer, so that the run reaches it.
    if (c.hanging != tools::ps) tools.add(tools::ps, "4242 " + uid + " 0.0 100 victim\n");
    if (c.hanging != tools::pgrep) tools.add(tools::pgrep, "4242\n");
    // The memory pressure is asked of sysctl where the macOS memory report is.
    if (c.hanging == tools::sysctl) tools.add(tools::vm_stat, "Mach Virtual Memory Statistics: (page size of 4096 bytes)\n");
    // The maintenance guards read clear, so that a guarded task reaches its own tool.
    if (c.hanging != tools::pmset) tools.add(tools::pmset, "Now drawing from 'AC Power'\n");
    if (c.hanging != tools::scutil)
      tools.add(tools::scutil, "Available network connection services in the current set (*=enabled):\n");
    if (c.hanging != tools::sysctl && c.hanging != tools::vm_stat) {
      tools.add(tools::vm_stat, "Mach Virtual Memory Statistics: (page size of 4096 bytes)\n");
      tools.add(tools::sysctl, "1\n");
    }
    tools.add_hanging(c.hanging);
    // Long enough for the stand-in to start its child and write both ids on a busy machine.
    cap_time_limit_for_tests(system_path(c.hanging), std::chrono::seconds(2));
    Dispatcher d({});
    CallResult r = call(d, c.command, c.args);
    cap_time_limit_for_tests(system_path(c.hanging), std::nullopt);
    EXPECT_NE(r.json.find(c.expect), std::string::npos) << name << ": " << r.json;
    auto pids = tools.hanging_pids(c.hanging);
    EXPECT_FALSE(pids.empty()) << name << ": the tool never ran";
    for (int pid : pids) EXPECT_TRUE(testing::process_ended(pid)) << name << ": " << pid << " still runs";
  }
}

// A tool that writes without end is cut off at the output cap: the command answers as it
// does for a failing tool instead of growing until the program dies.
TEST(SystemCommands, AToolThatWritesWithoutEndIsCutOff) {
  struct Case {
    const char* command;
    std::string_view tool;
    std::string expect;
  };
  const Case cases[] = {
      {"list_local_snapshots", tools::tmutil, R"({"available":false,"snapshots":[],"failure":{"kind":"tool_failed","tool":"tmutil"})"},
      {"system_status", tools::vm_stat, "\"memory\":null"},
      {"status_extras", tools::ioreg, "\"gpu_percent\":null"},
  };
  for (const auto& c : cases) {
    StandInTools tools;
    tools.add_script(c.tool, "exec cat /dev/zero");
    Dispatcher d({});
    CallResult r = call(d, c.command, "{}");
    EXPECT_TRUE(r.ok) << c.command << ": " << r.json;
    EXPECT_NE(r.json.find(c.expect), std::string::npos) << c.command << ": " << r.json;
  }
}

// How a macOS tool answers in one case of the table below.
enum class Tool { answers, hangs, missing, fails, garbage };

std::string_view mode_name(Tool mode) {
  switch (mode) {
    case Tool::answers: return "answers";
    case Tool::hangs: return "hangs";
    case Tool::missing: return "missing";
    case Tool::fails: return "fails";
    case Tool::garbage: return "prints garbage";
  }
  return "";
}

// `good` is the shell body of the tool answering as the real one does; failing, it says the
// same and exits 1; printing garbage, it exits 0 with text no reader knows.
void stand_in(StandInTools& tools, std::string_view tool, Tool mode, const std::string& good) {
  switch (mode) {
    case Tool::answers: tools.add_script(tool, good); break;
    case Tool::hangs: tools.add_hanging(tool); break;
    case Tool::missing: break;
    case Tool::fails: tools.add_script(tool, good + "\nexit 1"); break;
    case Tool::garbage: tools.add_script(tool, "printf '\\001\\002 <<%s>> ?=?\\n' \"$*\""); break;
  }
}

// The macOS tools of the status commands, each answering as on a Mac unless `modes` says
// otherwise.
void mac_tools(StandInTools& tools, const std::map<std::string_view, Tool>& modes) {
  auto mode = [&](std::string_view tool) { return modes.count(tool) ? modes.at(tool) : Tool::answers; };
  stand_in(tools, tools::sysctl, mode(tools::sysctl),
           "case \"$1\" in\n"
           "  kern.ostype) echo 'kern.ostype: Darwin';;\n"
           "  kern.osproductversion) echo 'kern.osproductversion: 15.1';;\n"
           "  kern.hostname) echo 'kern.hostname: studio.local';;\n"
           "  kern.boottime) echo 'kern.boottime: { sec = 1700000000, usec = 0 } Tue Nov 14 22:13:20 2023';;\n"
           "  hw.logicalcpu) echo 'hw.logicalcpu: 10';;\n"
           "  machdep.cpu.brand_string) echo 'machdep.cpu.brand_string: Apple M4';;\n"
           "  hw.memsize) echo 'hw.memsize: 17179869184';;\n"
           "  vm.swapusage) echo 'vm.swapusage: total = 1024.00M  used = 256.00M  free = 768.00M  (encrypted)';;\n"
           "  -n) echo 1;;\n"
           "  *) echo \"sysctl: unknown oid '$1'\" >&2; exit 1;;\n"
           "esac");
  stand_in(tools, tools::vm_stat, mode(tools::vm_stat),
           "echo 'Mach Virtual Memory Statistics: (page size of 16384 bytes)'\n"
           "echo 'Pages wired down:  100000.'\necho 'Anonymous pages:  300000.'\necho 'File-backed pages:  200000.'");
  stand_in(tools, tools::pmset, mode(tools::pmset),
           "if [ \"$2\" = batt ]; then echo \"Now drawing from 'Battery Power'\"; "
           "printf ' -InternalBattery-0 (id=1)\\t42%%; discharging; 3:10 remaining present: true\\n'; "
           "else echo 'Note: No thermal warning level has been recorded'; fi");
  stand_in(tools, tools::ioreg, mode(tools::ioreg),
           "echo '    \"PerformanceStatistics\" = {\"Device Utilization %\"=37,\"Renderer Utilization %\"=30}'");
  const std::string uid = std::to_string(::getuid());
  stand_in(tools, tools::ps, mode(tools::ps),
           "if [ \"$1\" = -o ]; then echo \"$4 " + uid + " 0.0 100 nimbra-pro\"; exit 0; fi\n"
           "echo '  10 " + uid + "  2,5  2048 /Applications/Some App.app/Contents/MacOS/Some App'\n"
           "echo '  11   0 12.0  4096 /usr/libexec/logd'");
  stand_in(tools, tools::scutil, mode(tools::scutil),
           "echo 'Available network connection services in the current set (*=enabled):'\n"
           "echo '* (Disconnected)   940C2D07 PPP --> L2TP       \"Work\" [PPP:L2TP]'");
}

// What a Linux machine gives under /proc and /sys; either can be made unreadable (a file
// where the folder should be).
void linux_sources(const std::string& root, bool proc_readable, bool sys_readable) {
  using testing::make_dirs;
  using testing::write_file;
  if (!proc_readable) {
    write_file(root + "/proc", "");
  } else {
    write_file(root + "/proc/meminfo",
               "MemTotal: 4000 kB\nMemAvailable: 1000 kB\nSwapTotal: 1000 kB\nSwapFree: 250 kB\nAnonPages: 1500 kB\n"
               "Shmem: 100 kB\nKernelStack: 50 kB\nPageTables: 50 kB\nSUnreclaim: 100 kB\nCached: 600 kB\n");
    write_file(root + "/proc/pressure/memory", "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
    write_file(root + "/proc/cpuinfo", "processor\t: 0\nmodel name\t: AMD EPYC\n");
    write_file(root + "/proc/stat", "cpu  100 0 50 800 50 0 0 0 0 0\n");
    write_file(root + "/proc/uptime", "93784.20 1000.00\n");
    write_file(root + "/proc/sys/kernel/ostype", "Linux\n");
    write_file(root + "/proc/sys/kernel/hostname", "buildbox\n");
    write_file(root + "/proc/self/mounts", "/dev/vda / ext4 rw 0 0\n");
    write_file(root + "/proc/net/dev", "  eth0: 200 2 0 0 0 0 0 0 300 3 0 0 0 0 0 0\n");
    write_file(root + "/proc/loadavg", "0.50 1.25 2.00 1/100 42\n");
    const std::string uid = std::to_string(::getuid());
    write_file(root + "/proc/300/status", "Name:\tworker\nUid:\t" + uid + "\t" + uid + "\t0\t0\nVmRSS:\t  2048 kB\n");
    write_file(root + "/proc/300/stat", "300 (worker) S 1 1 1 0 -1 0 0 0 0 0 60 40 0 0 20 0 1 0 100 0 0\n");
    write_file(root + "/proc/300/io", "read_bytes: 4096\nwrite_bytes: 512\n");
  }
  write_file(root + "/etc/os-release", "VERSION_ID=\"12\"\n");
  if (!sys_readable) {
    write_file(root + "/sys", "");
  } else {
    write_file(root + "/sys/class/block/vda/removable", "0\n");
    write_file(root + "/sys/class/power_supply/AC/type", "Mains\n");
    write_file(root + "/sys/class/power_supply/AC/online", "1\n");
    write_file(root + "/sys/devices/system/cpu/cpu0/cpufreq/scaling_max_freq", "3600000\n");
    write_file(root + "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3600000\n");
    write_file(root + "/sys/class/drm/card0/device/gpu_busy_percent", "23\n");
  }
}

std::vector<std::string> unread_of(const std::string& answer, const char* where = nullptr) {
  auto doc = parse_json(answer);
  if (!doc) return {"unparsable: " + answer};
  const Json& object = where ? (*doc)[where] : *doc;
  if (!object.contains("unread")) return {"no unread field"};
  std::vector<std::string> out;
  for (const auto& name : object["unread"]) out.push_back(name.get<std::string>());
  return out;
}

using Names = std::vector<std::string>;

// Every reading the status commands could not make is named in the answer's `unread`,
// whatever kept it from being made: its macOS tool hangs, is missing, fails or prints
// garbage, or the Linux source behind it cannot be read. Its field keeps its neutral
// value. A tool that hung is started once per command, however many readings wanted it.
TEST(SystemCommands, ReadingsThatCouldNotBeMadeAreListed) {
  struct Case {
    std::string_view tool;  // the macOS tool in `mode`; empty: the Linux world below
    Tool mode;
    bool proc_readable, sys_readable;  // the Linux world: no macOS tool at all
    Names status, extras, optimize;
  };
  // A Mac: the processor times, the mount table, the network and load figures and the
  // disk counters come from the platform, which this build reads from /proc (absent here).
  const Names mac_status = {"cpuUsage", "disk"}, mac_extras = {"network", "diskIo", "load"};
  const Names sysctl_gone = {"osName", "osVersion", "hostName", "uptime", "cpu", "cpuUsage", "memory", "swap", "disk", "pressure"};
  const Names vm_stat_gone = {"cpuUsage", "memory", "disk", "breakdown", "pressure"};
  std::vector<Case> cases;
  for (Tool mode : {Tool::hangs, Tool::missing, Tool::fails, Tool::garbage}) {
    cases.push_back({tools::sysctl, mode, false, false, sysctl_gone, mac_extras, {"pressure"}});
    // The pressure comes from sysctl where the memory report is, from the platform (no
    // /proc here) where it is not: the source the status reads it from.
    cases.push_back({tools::vm_stat, mode, false, false, vm_stat_gone, mac_extras,
                     mode == Tool::missing ? Names{"pressure"} : Names{}});
    cases.push_back({tools::pmset, mode, false, false, mac_status, {"network", "diskIo", "load", "power", "thermal"}, {"power"}});
    cases.push_back({tools::ioreg, mode, false, false, mac_status, {"network", "diskIo", "load", "gpu"}, {}});
    cases.push_back({tools::ps, mode, false, false, mac_status, {"network", "diskIo", "load", "processes"}, {}});
    cases.push_back({tools::scutil, mode, false, false, mac_status, mac_extras, {"vpn"}});
  }
  cases.push_back({tools::sysctl, Tool::answers, false, false, mac_status, mac_extras, {}});
  // Linux: every reading from /proc and /sys (the fixture's processor times do not move).
  const Names linux_status = {"cpuUsage"};
  cases.push_back({{}, Tool::answers, true, true, linux_status, {}, {"vpn"}});
  cases.push_back({{}, Tool::answers, false, true,
                   {"osName", "hostName", "uptime", "cpu", "cpuUsage", "memory", "swap", "disk", "breakdown", "pressure"},
                   {"network", "diskIo", "load", "processes"}, {"vpn", "pressure"}});
  cases.push_back({{}, Tool::answers, true, false, linux_status, {"power", "thermal", "gpu"}, {"power", "vpn"}});

  for (const auto& c : cases) {
    const std::string name = c.tool.empty() ? "Linux, /proc " + std::string(c.proc_readable ? "readable" : "unreadable") +
                                                  ", /sys " + (c.sys_readable ? "readable" : "unreadable")
                                            : std::string(c.tool) + " " + std::string(mode_name(c.mode));
    testing::TempHome home;
    StandInTools tools;
    if (c.tool.empty())
      linux_sources(tools.root(), c.proc_readable, c.sys_readable);
    else
      mac_tools(tools, {{c.tool, c.mode}});
    if (c.mode == Tool::hangs) cap_time_limit_for_tests(system_path(c.tool), std::chrono::seconds(2));
    Dispatcher d({});
    const CallResult status = call(d, "system_status");
    const CallResult extras = call(d, "status_extras");
    const CallResult optimize = call(d, "optimize_status");
    const CallResult doctor = call(d, "run_doctor");
    const CallResult counters = call(d, "status_counters");
    if (c.mode == Tool::hangs) cap_time_limit_for_tests(system_path(c.tool), std::nullopt);
    // The counters alone name the extras' readings of them that were not made.
    Names counted;
    for (const auto& reading : c.extras)
      if (reading == "network" || reading == "diskIo" || reading == "load") counted.push_back(reading);
    EXPECT_EQ(unread_of(counters.json), counted) << name << ": " << counters.json;
    EXPECT_EQ(unread_of(status.json), c.status) << name << ": " << status.json;
    EXPECT_EQ(unread_of(extras.json), c.extras) << name << ": " << extras.json;
    EXPECT_EQ(unread_of(optimize.json, "env"), c.optimize) << name << ": " << optimize.json;
    EXPECT_TRUE(doctor.ok) << name;
    if (c.mode == Tool::hangs) {
      const std::map<std::string_view, std::size_t> commands_running_it = {
          {tools::sysctl, 3}, {tools::vm_stat, 2}, {tools::pmset, 2}, {tools::ioreg, 1}, {tools::ps, 1}, {tools::scutil, 1}};
      EXPECT_EQ(tools.calls(c.tool).size(), commands_running_it.at(c.tool)) << name << ": started once per command";
      for (int pid : tools.hanging_pids(c.tool)) EXPECT_TRUE(testing::process_ended(pid)) << name << ": " << pid;
    }
  }
}

}  // namespace
}  // namespace nimbra::host
