// Golden answers of the status, volume-space and snapshot commands through the nimbra-call
// program, on fixture system roots: a Linux /proc tree, and stand-ins for the macOS tools.
#include <gtest/gtest.h>

#include "base/testing/fixture.h"
#include "engine/core/json.h"
#include "engine/core/runner.h"
#include "host/commands/test_call.h"
#include <unistd.h>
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
            R"("cached_files_bytes":716800,"used_bytes":1843200,"free_bytes":1536000,"pressure":null}})");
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
            R"("free_bytes":6530269184,"pressure":"critical"}})");
}

TEST(SystemCommands, VolumeSpaceAndSnapshots) {
  StandInTools tools;
  Output volume = nimbra_call(tools.root(), "volume_space");
  EXPECT_EQ(volume.code, 0);
  EXPECT_EQ(golden_form(volume.out),
            R"({"mount_point":"/","total_bytes":"#","available_bytes":"#","free_bytes":"#","purgeable_bytes":0})");

  Output none = nimbra_call(tools.root(), "list_local_snapshots");
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.out, R"({"available":false,"snapshots":[]})");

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
            R"({"name":"com.apple.os.update-5F3A","kind":"os_update","date":null}]})");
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
            R"({"pid":10,"name":"A App","cpu_percent":1.5,"mem_bytes":2048,"disk_bytes":0,"mine":true}]})");
}

TEST(SystemCommands, KillProcessArgumentsAndProtectedPids) {
  StandInTools tools;
  tools.add(tools::ps, "");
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
      {"list_local_snapshots", "{}", tools::tmutil, R"({"available":false,"snapshots":[]})"},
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
      {"list_local_snapshots", tools::tmutil, R"({"available":false,"snapshots":[]})"},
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

}  // namespace
}  // namespace nimbra::host
