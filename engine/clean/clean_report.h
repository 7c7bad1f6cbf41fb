// What a clean answers: one line per requested row (bytes, entries, failures, why it was
// skipped) and the sums the screens show, split between what went to the Trash and what
// was removed for good.
//
//   CleanReport report = build_clean_report(dry_run, std::move(items));
//   Json answer = to_json(report);   // {dry_run, total_bytes, items, trashed_bytes, permanent_bytes}
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/failure_reason.h"
#include "engine/core/json.h"

namespace nimbra {

struct CleanItemReport {
  std::string id;
  std::string path;
  std::uint64_t bytes = 0;
  std::uint64_t entries_removed = 0;
  std::vector<std::string> errors;
  bool to_trash = true;
  std::vector<std::string> trash_failed;  // still in place; the screen offers deleting them for good
  std::optional<ApiError> skipped;        // the whole row was left alone
  std::vector<ApiError> rejected;         // entries of a running application, each with `path`
  std::vector<FailureReason> trash_failed_reasons;  // why, one for each of `trash_failed`
  // The kind of an `errors` text, by its index, where the engine knew it when it wrote the
  // text (a tool named with it); the others are read from their words.
  std::map<std::size_t, FailureReason> error_reasons_known;
};

struct CleanReport {
  bool dry_run = false;
  std::uint64_t total_bytes = 0;
  std::vector<CleanItemReport> items;
  std::uint64_t trashed_bytes = 0;
  std::uint64_t permanent_bytes = 0;
};

CleanReport build_clean_report(bool dry_run, std::vector<CleanItemReport> items);

ApiError already_included_error(std::string_view id, std::string_view label);
ApiError breakdown_only_error();
ApiError docker_unavailable_error();
ApiError not_a_directory_error(std::string_view path);

Json to_json(const CleanItemReport& item);
Json to_json(const CleanReport& report);

}  // namespace nimbra
