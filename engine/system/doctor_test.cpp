#include "engine/system/doctor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/testing/fixture.h"
#include "engine/core/clock.h"
#include "engine/core/paths.h"

namespace nimbra {
namespace {

using testing::make_dirs;
using testing::write_file;

const HealthCheck& check(const DoctorReport& r, std::string_view id) {
  for (const auto& c : r.checks)
    if (c.id == id) return c;
  static const HealthCheck none{};
  ADD_FAILURE() << "no check " << id;
  return none;
}

void set_mtime(const std::string& path, std::int64_t secs) {
  struct timespec times[2] = {{secs, 0}, {secs, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(DiskCheck, RoundedShareAndLevels) {
  struct Case {
    std::uint64_t total, available;
    CheckLevel level;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {1000, 100, CheckLevel::warn, "90%"},    // 10 % available
      {1000, 54, CheckLevel::error, "95%"},    // 94.6 rounds to 95
      {1000, 106, CheckLevel::ok, "89%"},      // 89.4 rounds to 89
      {1000, 55, CheckLevel::error, "95%"},    // 94.5: halves away from zero
      {1000, 0, CheckLevel::error, "100%"},
      {1000, 1000, CheckLevel::ok, "0%"},
      {1000, 5000, CheckLevel::ok, "0%"},      // more available than total: never negative
      {0, 0, CheckLevel::info, std::nullopt},  // no volume figures
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + "/" + std::to_string(c.available));
    EXPECT_EQ(disk_check(c.total, c.available), (HealthCheck{"disk", c.level, c.value}));
  }
}

TEST(CountCrashReports, WindowNamesAndSuffixes) {
  const std::uint64_t now = 10'000'000;
  const std::uint64_t week = 604'800;
  std::vector<CrashEntry> six_others;
  for (int i = 0; i < 6; ++i) six_others.push_back({"Safari-" + std::to_string(i) + ".ips", now - 10});
  EXPECT_EQ(count_crash_reports(six_others, now), (CrashCounts{0, 6}));
  six_others.pop_back();
  EXPECT_EQ(count_crash_reports(six_others, now), (CrashCounts{0, 5}));

  const std::vector<CrashEntry> entries = {
      {"NimbraPro-2024.ips", now},                // the product word in capitals counts
      {"nimbra-pro.crash", now - week},           // exactly seven days old still counts
      {"nimbra-pro.diag", now - week - 1},        // older: nowhere
      {"Nimbra.IPS", now},                        // suffix in capitals: nowhere
      {"nimbra.ips.txt", now},
      {"Mail.diag", now},
      {"Finder.ips", 0},                          // time unreadable: counts as 0
  };
  EXPECT_EQ(count_crash_reports(entries, now), (CrashCounts{2, 3}));
  // A clock less than a week after the epoch: everything counts.
  EXPECT_EQ(count_crash_reports({{"Finder.ips", 0}}, 5), (CrashCounts{0, 1}));
}

TEST(MaskOsText, HomeAndUserName) {
  struct Case {
    std::string os;
    std::optional<std::string> home;
    std::string want;
  };
  const Case cases[] = {
      {"  Darwin 14.5\n", "/Users/alice", "Darwin 14.5"},
      {"Darwin /Users/alice/x alice", "/Users/alice", "Darwin ~/x <user>"},
      {"Darwin alicealice", "/Users/alice/", "Darwin <user><user>"},
      {"Darwin a 1", "/Users/a", "Darwin a 1"},  // a one-letter name is left alone
      {"Darwin alice", std::nullopt, "Darwin alice"},
      {"Linux 12", "/root", "Linux 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.os);
    EXPECT_EQ(mask_os_text(c.os, c.home), c.want);
  }
}

// The architecture is the build's own, not a fixed name.
TEST(BuildArch, IsThisBuildsTarget) {
#if defined(__x86_64__)
  EXPECT_EQ(build_arch(), "x86_64");
#elif defined(__aarch64__)
  EXPECT_EQ(build_arch(), "aarch64");
#endif
  testing::TempHome home;
  testing::StandInTools tools;
  EXPECT_EQ(run_doctor_checks().arch, build_arch());
}

TEST(RunDoctorChecks, HomeProbesAndReportShape) {
  testing::TempHome home;
  testing::StandInTools tools;  // no macOS tools: the platform's figures
  const std::string reports = home / "Library/Logs/DiagnosticReports";
  make_dirs(reports);
  const std::int64_t now = now_unix_seconds();
  for (int i = 0; i < 6; ++i) write_file(reports + "/Other-" + std::to_string(i) + ".ips", "{}");
  write_file(reports + "/nimbra-pro-1.crash", "x");
  write_file(reports + "/old.ips", "x");
  set_mtime(reports + "/old.ips", now - 700'000);

  DoctorReport r = run_doctor_checks();
  ASSERT_EQ(r.checks.size(), 6u);
  const char* ids[] = {"full_disk_access", "disk", "memory_pressure", "crashes_app", "crashes_all", "trash_access"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(r.checks[i].id, ids[i]);
  EXPECT_EQ(check(r, "full_disk_access").level, CheckLevel::info);  // no Mail, Safari or Messages
  EXPECT_EQ(check(r, "crashes_app"), (HealthCheck{"crashes_app", CheckLevel::warn, "1"}));
  EXPECT_EQ(check(r, "crashes_all"), (HealthCheck{"crashes_all", CheckLevel::warn, "7"}));
  EXPECT_EQ(check(r, "trash_access").level, CheckLevel::info);  // no .Trash folder
  EXPECT_EQ(check(r, "memory_pressure").level, CheckLevel::info);  // no /proc under the fixture root
  EXPECT_GE(r.generated_secs, static_cast<std::uint64_t>(now));
  EXPECT_EQ(r.os.find(home.path()), std::string::npos);

  make_dirs(home / "Library/Safari");
  make_dirs(home / ".Trash");
  r = run_doctor_checks();
  EXPECT_EQ(check(r, "full_disk_access").level, CheckLevel::ok);
  EXPECT_EQ(check(r, "trash_access").level, CheckLevel::ok);

  const std::string json = to_json_text(to_json(r));
  EXPECT_EQ(json.rfind(R"({"checks":[{"id":"full_disk_access","level":"ok","value":null},{"id":"disk",)", 0), 0u)
      << json;
}

// Folders that exist but cannot be listed (no Full Disk Access, a closed Trash) warn.
TEST(RunDoctorChecks, RefusedFoldersWarn) {
  testing::TempHome home;
  testing::StandInTools tools;
  make_dirs(home / "Library/Mail");
  make_dirs(home / ".Trash");
  ::chmod(parent_path(home.path()).c_str(), 0755);
  ::chmod(home.path().c_str(), 0755);
  ::chmod((home / "Library").c_str(), 0755);
  ::chmod((home / "Library/Mail").c_str(), 0700);
  ::chmod((home / ".Trash").c_str(), 0700);
  const std::string got = testing::run_unprivileged([] {
    DoctorReport r = run_doctor_checks();
    return std::string(check_level_name(r.checks[0].level)) + " " + check_level_name(r.checks[5].level);
  });
  EXPECT_EQ(got, "warn warn");
}

// The Trash is judged as our own Trash opens it, which follows no link: a link at its name
// (even to a folder that lists), or a pipe or a file there, is a Trash that could not be
// checked, never one that can be read.
TEST(RunDoctorChecks, TrashAccessFollowsNoLink) {
  struct Case {
    const char* what;
    void (*make)(const std::string& home);
    CheckLevel want;
  };
  const Case cases[] = {
      {"a folder", [](const std::string& home) { make_dirs(home + "/.Trash"); }, CheckLevel::ok},
      {"a link to a folder",
       [](const std::string& home) {
         make_dirs(home + "/elsewhere");
         ASSERT_EQ(::symlink((home + "/elsewhere").c_str(), (home + "/.Trash").c_str()), 0);
       },
       CheckLevel::info},
      {"a link that leads nowhere",
       [](const std::string& home) { ASSERT_EQ(::symlink((home + "/gone").c_str(), (home + "/.Trash").c_str()), 0); },
       CheckLevel::info},
      {"a pipe", [](const std::string& home) { ASSERT_EQ(::mkfifo((home + "/.Trash").c_str(), 0600), 0); },
       CheckLevel::info},
      {"a file", [](const std::string& home) { write_file(home + "/.Trash", "x"); }, CheckLevel::info},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempHome home;
    testing::StandInTools tools;
    c.make(home.path());
    EXPECT_EQ(check(run_doctor_checks(), "trash_access").level, c.want);
  }
}

// Reports that could not be read leave both counts unknown (nothing to judge, no value),
// never "no crashes": the folder refused, a folder that lists but whose reports cannot be
// looked at, a loop of links or a link that leads nowhere where it should be. Only a folder
// that is not there holds none.
TEST(RunDoctorChecks, CrashReportsNotReadAreNotNone) {
  struct Case {
    const char* what;
    void (*make)(const std::string& reports);
    const char* want;  // crashes_app and crashes_all, as "level value"
  };
  const Case cases[] = {
      {"read", [](const std::string&) {}, "warn 1, info 2"},
      {"no folder", [](const std::string& reports) { std::filesystem::remove_all(reports); }, "ok 0, info 0"},
      {"refused", [](const std::string& reports) { ::chmod(reports.c_str(), 0700); }, "info -, info -"},
      {"listed, reports not looked at", [](const std::string& reports) { ::chmod(reports.c_str(), 0744); },
       "info -, info -"},
      {"a loop of links",
       [](const std::string& reports) {
         std::filesystem::remove_all(reports);
         ASSERT_EQ(::symlink(reports.c_str(), reports.c_str()), 0);
       },
       "info -, info -"},
      {"a link that leads nowhere",
       [](const std::string& reports) {
         std::filesystem::remove_all(reports);
         ASSERT_EQ(::symlink((reports + ".gone").c_str(), reports.c_str()), 0);
       },
       "info -, info -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempHome home;
    testing::StandInTools tools;
    const std::string reports = home / "Library/Logs/DiagnosticReports";
    write_file(reports + "/nimbra-pro-1.crash", "x");
    write_file(reports + "/Other.ips", "{}");
    for (const std::string& folder : {parent_path(home.path()), home.path(), home / "Library", home / "Library/Logs"})
      ::chmod(folder.c_str(), 0755);
    ::chmod(reports.c_str(), 0755);
    c.make(reports);
    const std::string got = testing::run_unprivileged([] {
      const DoctorReport r = run_doctor_checks();
      std::string out;
      for (const char* id : {"crashes_app", "crashes_all"}) {
        const HealthCheck& found = check(r, id);
        out += std::string(out.empty() ? "" : ", ") + check_level_name(found.level) + " " + found.value.value_or("-");
      }
      return out;
    });
    EXPECT_EQ(got, c.want);
  }
}

// With no usable home folder nothing is looked up relative to the current folder, and the
// crash reports, not read, are not taken for none.
TEST(RunDoctorChecks, NoHomeFolderIsNothingToJudge) {
  testing::TempDir dir;
  make_dirs(dir / "rel/Library/Mail");
  make_dirs(dir / "rel/.Trash");
  make_dirs(dir / "rel/Library/Logs/DiagnosticReports");
  write_file(dir / "rel/Library/Logs/DiagnosticReports/nimbra.ips", "x");
  const char* saved_home = std::getenv("HOME");
  const std::string saved = saved_home ? saved_home : "";
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  ::setenv("HOME", "rel", 1);
  DoctorReport r = run_doctor_checks();
  ::setenv("HOME", saved.c_str(), 1);
  ASSERT_EQ(::chdir(cwd), 0);
  EXPECT_EQ(check(r, "full_disk_access").level, CheckLevel::info);
  EXPECT_EQ(check(r, "crashes_app"), (HealthCheck{"crashes_app", CheckLevel::info, std::nullopt}));
  EXPECT_EQ(check(r, "crashes_all"), (HealthCheck{"crashes_all", CheckLevel::info, std::nullopt}));
  EXPECT_EQ(check(r, "trash_access").level, CheckLevel::info);
}

}  // namespace
}  // namespace nimbra
