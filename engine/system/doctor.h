// Six quick read-only health checks of the machine and of this program's access to it,
// with a report the user can send when asking for support: it holds no paths and no user
// name (the one free-text field, the OS text, is masked).
//
//   DoctorReport r = run_doctor_checks();
//   send(to_json(r));
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"

namespace nimbra {

enum class CheckLevel { ok, warn, error, info };
const char* check_level_name(CheckLevel level);

struct HealthCheck {
  std::string id;
  CheckLevel level = CheckLevel::info;
  std::optional<std::string> value;
  bool operator==(const HealthCheck&) const = default;
};

struct DoctorReport {
  std::vector<HealthCheck> checks;  // full_disk_access, disk, memory_pressure, crashes_app, crashes_all, trash_access
  std::string os;
  std::string arch;
  std::uint64_t generated_secs = 0;
};

DoctorReport run_doctor_checks();
Json to_json(const DoctorReport& report);

// The processor architecture this program was built for ("aarch64", "x86_64", ...).
std::string_view build_arch();

// The used share of a volume: "info" without a total, else "error" from 95 %, "warn"
// from 90 %, "ok" below (whole percent, halves rounded up).
HealthCheck disk_check(std::uint64_t total_bytes, std::uint64_t available_bytes);

// Crash reports of the last seven days among a folder's entries (name, modification
// time in seconds): those of this program (named "nimbra..." in any case) and all of them.
struct CrashEntry {
  std::string name;
  std::uint64_t mtime_secs = 0;
};
struct CrashCounts {
  std::uint64_t app = 0;
  std::uint64_t all = 0;
  bool operator==(const CrashCounts&) const = default;
};
CrashCounts count_crash_reports(const std::vector<CrashEntry>& entries, std::uint64_t now_secs);
// A crash report's name: ending in ".ips", ".crash" or ".diag" (case-sensitively).
bool is_crash_report_name(std::string_view name);

// The OS text without white space at its ends, the home folder's path replaced by "~" and
// the user's folder name (two bytes or more) by "<user>".
std::string mask_os_text(std::string_view os, const std::optional<std::string>& home);

}  // namespace nimbra
