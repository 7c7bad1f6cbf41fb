// The cache scan: one row per catalogue target under the home folder with its path,
// size on disk, entry count, safety and enclosing target; the three shared Library
// folders carry their per-application breakdown, the container-tool rows the tool's own
// figures. It only reads.
//
//   auto rows = scan_caches_with_whitelist(wl);   // CoreResult<std::vector<TargetScan>>
//   Json answer = to_json(*rows);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/clean/breakdown.h"
#include "engine/clean/catalogue.h"
#include "engine/core/failure_reason.h"
#include "engine/core/json.h"
#include "engine/core/whitelist.h"

namespace nimbra {

struct TargetScan {
  const CleanTarget* target = nullptr;
  std::string path;  // absolute, or the container tool's pseudo path
  bool exists = false;
  std::uint64_t size_bytes = 0;
  std::uint64_t entries = 0;
  std::optional<std::string_view> nested_in;
  Safety safety = Safety::Safe;
  std::vector<BreakdownItem> children;  // bucket rows only
  // Set when the row could not be read: its tool is there but could not be asked (Docker's
  // rows), or its folder could not be looked at or listed (`not_read`). Then `exists` is
  // false and the counts 0, yet nothing is known to be absent.
  std::optional<FailureReason> failure;
  std::optional<std::string> error;  // the failure's text, naming the tool or the folder
};

Json to_json(const TargetScan& row);
Json to_json(const std::vector<TargetScan>& rows);

// A catalogue folder as home joined with `rel_path` when it is a real directory strictly
// inside the home folder (after resolving links above it); none when it does not exist;
// `not_a_directory` for a link or a file, unsafe path when it leads outside, `not_read`
// {path} when it could not be looked at (a folder above that cannot be entered, a link on
// the way that leads nowhere).
CoreResult<std::optional<std::string>> resolve_target_dir(const std::string& home, std::string_view rel_path);

std::vector<TargetScan> scan_targets(const std::string& home, const Whitelist& wl);

CoreResult<std::vector<TargetScan>> scan_caches();
CoreResult<std::vector<TargetScan>> scan_caches_with_whitelist(const Whitelist& wl);

}  // namespace nimbra
