// The built-in catalogue of clean targets: the 59 places the cleaner knows, in the order
// every scan and listing uses, plus the two properties derived from a row (its safety and
// the closest target that contains it).
//
//   const CleanTarget* t = lookup_clean_target("chrome_cache");
//   nested_in_target(t->id);                 // "user_caches"
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/json.h"
#include "engine/core/process_snapshot.h"

namespace nimbra {

enum class TargetCategory { System, Developer, Browser, Trash, Ai, Communication, Design };
enum class TargetRisk { Low, Medium };
enum class Safety { Safe, Review, Caution };

struct CleanTarget {
  std::string_view id;
  std::string_view label;
  std::string_view description;
  std::string_view rel_path;  // home-relative; the container-tool rows hold pseudo paths
  TargetCategory category;
  TargetRisk risk;
  bool default_selected;
};

// All rows, in catalogue order.
std::span<const CleanTarget> clean_targets();

// Exact, case-sensitive id match; nullptr when the id is not in the catalogue.
const CleanTarget* lookup_clean_target(std::string_view id);

Safety target_safety(const CleanTarget& target);

// The closest enclosing catalogue target; none for unknown ids and container-tool rows.
std::optional<std::string_view> nested_in_target(std::string_view id);
bool is_nested_in(const CleanTarget& target, std::string_view parent_id);

bool is_docker_target(std::string_view id);
// The three shared Library folders that are only ever offered per application.
bool is_bucket_target(std::string_view id);

// First-level folders under `parent` holding a nested target whose owning application runs
// (or, the snapshot not read, may run), each with the record that reports it.
std::vector<std::pair<std::string, ApiError>> running_nested_folders(const CleanTarget& parent,
                                                                     const ProcessSnapshot& processes);

std::string_view category_word(TargetCategory category);
std::string_view risk_word(TargetRisk risk);
std::string_view safety_word(Safety safety);

// One `list_targets` row, and the whole answer (`to_json(clean_targets())`).
Json to_json(const CleanTarget& target);
Json to_json(std::span<const CleanTarget> targets);

}  // namespace nimbra
