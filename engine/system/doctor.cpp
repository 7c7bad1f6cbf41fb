#include "engine/system/doctor.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"
#include "engine/system/figures.h"
#include "engine/system/system_status.h"
#include "engine/system/tool_runs.h"
#include "engine/trash/trash_bin.h"

namespace nimbra {
namespace {

constexpr std::uint64_t kCrashWindowSecs = 604'800;  // seven days

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// Full Disk Access shows in whether the folders that need it can be listed.
CheckLevel full_disk_access(const std::optional<std::string>& home) {
  if (!home) return CheckLevel::info;
  bool any_exists = false;
  for (const char* probe : {"Library/Mail", "Library/Safari", "Library/Messages"}) {
    const std::string path = *home + "/" + probe;
    struct stat st;
    if (reads::stat(path.c_str(), &st) != 0) continue;
    if (FolderLister::open(path, RootLink::Follow)) return CheckLevel::ok;
    any_exists = true;
  }
  return any_exists ? CheckLevel::warn : CheckLevel::info;
}

// The counts, or nothing when the reports could not be read: a folder that is not there
// holds none, but one that could not be opened or listed through, or a report whose time
// could not be looked at, leaves the counts unknown (never "no crashes").
std::optional<CrashCounts> crash_reports(const std::optional<std::string>& home, std::uint64_t now) {
  if (!home) return std::nullopt;
  const std::string folder = *home + "/Library/Logs/DiagnosticReports";
  FolderLister dir = FolderLister::open(folder, RootLink::Follow);
  if (!dir) {
    if (is_no_such_file(folder, dir.error())) return CrashCounts{};
    return std::nullopt;
  }
  std::vector<CrashEntry> entries;
  while (const FolderEntry* e = dir.next()) {
    CrashEntry entry{lossy_utf8(e->name), 0};
    if (const struct stat* st = dir.stat()) {
      entry.mtime_secs = unix_seconds(st->st_mtim);
    } else if (const int error = errno; is_crash_report_name(entry.name)) {
      // Gone since it was listed: no report any more.
      if (is_no_such_file(folder + "/" + std::string(e->name), error)) continue;
      return std::nullopt;
    }
    entries.push_back(std::move(entry));
  }
  if (dir.error() != 0) return std::nullopt;
  return count_crash_reports(entries, now);
}

// The Trash judged as our own Trash opens it: a link, a file or another user's folder at
// its name is a Trash the screens cannot read, never one that "can be read".
CheckLevel trash_access(const std::optional<std::string>& home) {
  if (!home) return CheckLevel::info;
  switch (home_trash_access()) {
    case HomeTrashAccess::open: return CheckLevel::ok;
    case HomeTrashAccess::refused: return CheckLevel::warn;
    case HomeTrashAccess::absent:
    case HomeTrashAccess::not_read: return CheckLevel::info;
  }
  return CheckLevel::info;
}

}  // namespace

const char* check_level_name(CheckLevel level) {
  switch (level) {
    case CheckLevel::ok: return "ok";
    case CheckLevel::warn: return "warn";
    case CheckLevel::error: return "error";
    case CheckLevel::info: return "info";
  }
  return "info";
}

std::string_view build_arch() {
#if defined(__aarch64__)
  return "aarch64";
#elif defined(__x86_64__)
  return "x86_64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#elif defined(__powerpc64__)
  return "powerpc64";
#elif defined(__s390x__)
  return "s390x";
#else
  return "unknown";
#endif
}

HealthCheck disk_check(std::uint64_t total, std::uint64_t available) {
  if (total == 0) return {"disk", CheckLevel::info, std::nullopt};
  const double share = (1.0 - static_cast<double>(available) / static_cast<double>(total)) * 100.0;
  const double rounded = std::round(share);
  const auto used = rounded <= 0 ? 0u : rounded >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(rounded);
  const CheckLevel level = used >= 95 ? CheckLevel::error : used >= 90 ? CheckLevel::warn : CheckLevel::ok;
  return {"disk", level, std::to_string(used) + "%"};
}

bool is_crash_report_name(std::string_view name) {
  return ends_with(name, ".ips") || ends_with(name, ".crash") || ends_with(name, ".diag");
}

CrashCounts count_crash_reports(const std::vector<CrashEntry>& entries, std::uint64_t now) {
  const std::uint64_t cutoff = now > kCrashWindowSecs ? now - kCrashWindowSecs : 0;
  CrashCounts counts;
  for (const auto& e : entries) {
    if (!is_crash_report_name(e.name)) continue;
    if (e.mtime_secs < cutoff) continue;
    ++counts.all;
    if (starts_with(unicode_lower(e.name), "nimbra")) ++counts.app;
  }
  return counts;
}

std::string mask_os_text(std::string_view os, const std::optional<std::string>& home) {
  std::string text(trim(os));
  if (!home) return text;
  const std::string home_text = lossy_utf8(*home);
  replace_all(text, home_text, "~");
  const std::string user(file_name(without_trailing_noise(home_text)));
  if (user.size() >= 2) replace_all(text, user, "<user>");
  return text;
}

DoctorReport run_doctor_checks() {
  const std::int64_t clock = now_unix_seconds();
  const std::uint64_t now = clock > 0 ? static_cast<std::uint64_t>(clock) : 0;
  // Without a home folder every home probe is "nothing to judge": a relative path would
  // be looked up in the current folder instead (the system's /Library/Logs, say).
  std::optional<std::string> home;
  if (auto h = home_dir(); h && starts_with(*h, "/")) home = *h;

  std::uint64_t total = 0, available = 0;
  if (auto volume = volume_capacity("/")) {
    total = volume->total_bytes;
    available = volume->available_bytes;
  }
  // One set of tool runs for the whole report: a tool that hangs costs it one limit.
  ToolRuns runs;
  std::string pressure = "unknown";
  if (auto memory = memory_breakdown(physical_memory_bytes(runs), runs); memory && memory->pressure)
    pressure = pressure_name(*memory->pressure);

  OsNames names = os_names(runs);
  std::string os_type = !names.os_type ? "Darwin" : is_valid_utf8(*names.os_type) ? *names.os_type : "macOS";
  std::string os_text = os_type + " " + lossy_utf8(names.os_version.value_or(""));

  DoctorReport r;
  r.checks.push_back({"full_disk_access", full_disk_access(home), std::nullopt});
  r.checks.push_back(disk_check(total, available));
  const CheckLevel pressure_level = pressure == "normal" ? CheckLevel::ok
                                    : pressure == "warn" ? CheckLevel::warn
                                    : pressure == "critical" ? CheckLevel::error
                                                             : CheckLevel::info;
  r.checks.push_back({"memory_pressure", pressure_level, pressure});
  // Counts that could not be read are said as the other readings are: nothing to judge, no value.
  if (const std::optional<CrashCounts> crashes = crash_reports(home, now)) {
    r.checks.push_back({"crashes_app", crashes->app ? CheckLevel::warn : CheckLevel::ok, std::to_string(crashes->app)});
    r.checks.push_back(
        {"crashes_all", crashes->all >= 6 ? CheckLevel::warn : CheckLevel::info, std::to_string(crashes->all)});
  } else {
    r.checks.push_back({"crashes_app", CheckLevel::info, std::nullopt});
    r.checks.push_back({"crashes_all", CheckLevel::info, std::nullopt});
  }
  r.checks.push_back({"trash_access", trash_access(home), std::nullopt});
  r.os = mask_os_text(os_text, home);
  r.arch = std::string(build_arch());
  r.generated_secs = now;
  return r;
}

Json to_json(const DoctorReport& report) {
  Json checks = Json::array();
  for (const auto& c : report.checks) {
    Json j = Json::object();
    j["id"] = c.id;
    j["level"] = check_level_name(c.level);
    j["value"] = c.value ? Json(*c.value) : Json(nullptr);
    checks.push_back(std::move(j));
  }
  Json j = Json::object();
  j["checks"] = std::move(checks);
  j["os"] = report.os;
  j["arch"] = report.arch;
  j["generated_secs"] = report.generated_secs;
  return j;
}

}  // namespace nimbra
