/*
 * Builds a clean's answer and its sums. Every item is kept in the answer, but skipped ones add
 * nothing to the byte sums. The error builders give each refusal a code, a message and named
 * params. `to_json` writes each item and then the totals.
 */
#include "engine/clean/clean_report.h"

#include "engine/core/failure_reason.h"
#include "engine/core/text.h"

namespace nimbra {

CleanReport build_clean_report(bool dry_run, std::vector<CleanItemReport> items) {
  CleanReport report;
  report.dry_run = dry_run;
  for (const auto& item : items) {
    // Skipped rows stay in `items` but count toward no sum.
    if (item.skipped) continue;
    report.total_bytes += item.bytes;
    if (item.to_trash) report.trashed_bytes += item.bytes;
  }
  // `trashed_bytes` only adds bytes already added to `total_bytes`, so this never underflows. For
  // example, 100 bytes trashed, 40 bytes not trashed and 30 skipped give a total of 140, 100
  // trashed and 40 permanent.
  report.permanent_bytes = report.total_bytes - report.trashed_bytes;
  report.items = std::move(items);
  return report;
}

ApiError already_included_error(std::string_view id, std::string_view label) {
  ApiError record = api_error_new("already_included", "Já incluído em “" + std::string(label) + "”");
  record = api_error_with_param(std::move(record), "label", std::string(label));
  return api_error_with_param(std::move(record), "target", std::string(id));
}

ApiError breakdown_only_error() {
  return api_error_new("breakdown_only", "Escolha app por app — a pasta inteira nunca é limpa");
}

ApiError docker_unavailable_error() { return api_error_new("docker_unavailable", "Docker não está disponível"); }

ApiError not_a_directory_error(std::string_view path) {
  return api_error_with_param(api_error_new("not_a_directory", std::string(path) + " não é um diretório real"), "path",
                              std::string(path));
}

Json to_json(const CleanItemReport& item) {
  Json j = Json::object();
  j["id"] = item.id;
  // Paths and error texts may hold bytes that are not UTF-8; they are sent as display text, which
  // need not name the file on disk.
  j["path"] = lossy_utf8(item.path);
  j["bytes"] = item.bytes;
  j["entries_removed"] = item.entries_removed;
  Json errors = Json::array();
  for (const auto& e : item.errors) errors.push_back(lossy_utf8(e));
  j["errors"] = std::move(errors);
  // A skipped row carries both its bare message here and the full record under "skipped".
  if (item.skipped) j["skipped_reason"] = item.skipped->message;
  j["to_trash"] = item.to_trash;
  Json failed = Json::array();
  for (const auto& p : item.trash_failed) failed.push_back(lossy_utf8(p));
  j["trash_failed"] = std::move(failed);
  if (item.skipped) j["skipped"] = serialize_api_error(*item.skipped);
  // "rejected" is written only when it has entries, while "errors" and "trash_failed" are always
  // present.
  if (!item.rejected.empty()) {
    Json rejected = Json::array();
    for (const auto& r : item.rejected) rejected.push_back(serialize_api_error(r));
    j["rejected"] = std::move(rejected);
  }
  std::vector<FailureReason> reasons = failure_reasons_of_texts(item.errors);
  // Reasons known when a text was written replace the ones read from its words. For three errors
  // and known {1: X, 5: Y}, index 1 becomes X, and 5 is dropped.
  for (const auto& [index, reason] : item.error_reasons_known)
    if (index < reasons.size()) reasons[index] = reason;
  j["error_reasons"] = to_json(reasons);
  j["trash_failed_reasons"] = to_json(item.trash_failed_reasons);
  return j;
}

Json to_json(const CleanReport& report) {
  Json j = Json::object();
  j["dry_run"] = report.dry_run;
  j["total_bytes"] = report.total_bytes;
  Json items = Json::array();
  for (const auto& item : report.items) items.push_back(to_json(item));
  j["items"] = std::move(items);
  j["trashed_bytes"] = report.trashed_bytes;
  j["permanent_bytes"] = report.permanent_bytes;
  return j;
}

}  // namespace nimbra
