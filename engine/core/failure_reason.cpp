#include "engine/core/failure_reason.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "engine/core/error.h"
#include "engine/core/text.h"

namespace nimbra {

std::string_view reason_kind_name(ReasonKind kind) {
  switch (kind) {
    case ReasonKind::permission: return "permission";
    case ReasonKind::in_use: return "in_use";
    case ReasonKind::missing: return "missing";
    case ReasonKind::not_a_folder: return "not_a_folder";
    case ReasonKind::not_a_file: return "not_a_file";
    case ReasonKind::not_empty: return "not_empty";
    case ReasonKind::other_volume: return "other_volume";
    case ReasonKind::changed: return "changed";
    case ReasonKind::link: return "link";
    case ReasonKind::link_loop: return "link_loop";
    case ReasonKind::tool_unavailable: return "tool_unavailable";
    case ReasonKind::tool_failed: return "tool_failed";
    case ReasonKind::timed_out: return "timed_out";
    case ReasonKind::unconfined: return "unconfined";
    case ReasonKind::not_read: return "not_read";
    case ReasonKind::other_repository: return "other_repository";
    case ReasonKind::no_git_file: return "no_git_file";
    case ReasonKind::other: return "other";
  }
  return "other";
}

ReasonKind reason_kind_of_errno(int errnum) {
  switch (errnum) {
    case EPERM:
    case EACCES:
    case EROFS:
      return ReasonKind::permission;
    case EBUSY:
    case ETXTBSY:
      return ReasonKind::in_use;
    case ENOENT:
      return ReasonKind::missing;
    case ENOTDIR:
      return ReasonKind::not_a_folder;
    // What reading a file answers for one that is no regular file (a pipe, a device: the
    // reader of outside files refuses those with EINVAL, never waiting on them).
    case EINVAL:
      return ReasonKind::not_a_file;
    case ELOOP:
      return ReasonKind::link_loop;
    case ENOTEMPTY:
    case EEXIST:
      return ReasonKind::not_empty;
    case EXDEV:
      return ReasonKind::other_volume;
    case ETIMEDOUT:
      return ReasonKind::timed_out;
    default:
      return ReasonKind::other;
  }
}

namespace {
constexpr std::string_view kTrashRefusalPrefix = "trashItemAtURL failed: ";
constexpr std::string_view kOsErrorMark = " (os error ";

// The same description CoreError::os_error_text starts with, without its number.
std::string description_of(int errnum) {
  std::string text = CoreError::os_error_text(errnum);
  return text.substr(0, text.rfind(kOsErrorMark));
}
}  // namespace

std::string trash_refusal_text(int errnum) { return std::string(kTrashRefusalPrefix) + description_of(errnum); }

namespace {
// The number of "<description> (os error N)", as CoreError::os_error_text writes it.
std::optional<int> os_error_number(std::string_view text) {
  if (!ends_with(text, ")")) return std::nullopt;
  auto mark = text.rfind(kOsErrorMark);
  if (mark == std::string_view::npos) return std::nullopt;
  auto number = parse_u64(text.substr(mark + kOsErrorMark.size(), text.size() - 1 - mark - kOsErrorMark.size()));
  if (!number || *number >= 4096) return std::nullopt;
  return static_cast<int>(*number);
}
}  // namespace

namespace {
// The entry of "<entry> <phrase>", after the path and ": " a failure line may start with
// ("/h/app/.git: worktrees/a/HEAD não é um arquivo comum" names "worktrees/a/HEAD").
std::string entry_before(std::string_view text, std::string_view phrase) {
  std::string_view head = text.substr(0, text.size() - phrase.size());
  if (!ends_with(head, " ") || ends_with(head, ": ")) return {};
  head.remove_suffix(1);
  if (auto cut = head.rfind(": "); cut != std::string_view::npos) head = head.substr(cut + 2);
  return std::string(head);
}
}  // namespace

bool is_system_failure_text(std::string_view text) {
  text = trim(text);
  return os_error_number(text).has_value() || text.find(kTrashRefusalPrefix) != std::string_view::npos;
}

FailureReason failure_reason_of_text(std::string_view text) {
  text = trim(text);
  if (auto number = os_error_number(text)) return failure_reason_of_errno(*number);
  // "trashItemAtURL failed: <description>": the number is found again from the description,
  // which the same process wrote in the same language.
  if (auto at = text.find(kTrashRefusalPrefix); at != std::string_view::npos) {
    std::string_view description = text.substr(at + kTrashRefusalPrefix.size());
    for (int errnum = 1; errnum < 256; ++errnum)
      if (description == description_of(errnum)) return failure_reason_of_errno(errnum);
    return {};
  }
  if (ends_with(text, kChangedSinceChecked)) return {ReasonKind::changed, {}, {}};
  if (ends_with(text, kChangedWhileRunning)) return {ReasonKind::changed, {}, entry_before(text, kChangedWhileRunning)};
  if (ends_with(text, kLeadsElsewhere)) return {ReasonKind::link, {}, entry_before(text, kLeadsElsewhere)};
  if (ends_with(text, kLeadsOutsideHome)) return {ReasonKind::link, {}, entry_before(text, kLeadsOutsideHome)};
  if (ends_with(text, kCannotHoldWrites)) return {ReasonKind::unconfined, {}};
  if (ends_with(text, kLeadsToOtherRepository)) return {ReasonKind::other_repository};
  if (ends_with(text, kNoGitFile)) return {ReasonKind::no_git_file};
  if (ends_with(text, kNotPlainFile)) return {ReasonKind::not_a_file, {}, entry_before(text, kNotPlainFile)};
  // The runner's time-out: "sem resposta em 30s".
  if (text.find("sem resposta em ") != std::string_view::npos && ends_with(text, "s")) return {ReasonKind::timed_out, {}};
  // The Trash bin's own words for a target that is not there.
  if (ends_with(text, ": not found") || ends_with(text, ": not in the Trash")) return {ReasonKind::missing, {}};
  return {};
}

Json to_json(const FailureReason& reason) {
  Json out = Json::object();
  out["kind"] = std::string(reason_kind_name(reason.kind));
  if (!reason.tool.empty()) out["tool"] = reason.tool;
  if (!reason.entry.empty()) out["entry"] = reason.entry;
  return out;
}

Json to_json(const std::vector<FailureReason>& reasons) {
  Json out = Json::array();
  for (const auto& reason : reasons) out.push_back(to_json(reason));
  return out;
}

std::vector<FailureReason> failure_reasons_of_texts(const std::vector<std::string>& texts) {
  std::vector<FailureReason> out;
  out.reserve(texts.size());
  for (const auto& text : texts) out.push_back(failure_reason_of_text(text));
  return out;
}

namespace {
std::string tool_name_of(std::string_view program) {
  return std::string(program.substr(program.rfind('/') == std::string_view::npos ? 0 : program.rfind('/') + 1));
}
}  // namespace

FailureReason unreadable_answer(std::string_view program) { return {ReasonKind::tool_failed, tool_name_of(program)}; }
FailureReason answer_not_read(std::string_view program) { return {ReasonKind::not_read, tool_name_of(program)}; }

FailureReason tool_failure_reason(std::string_view program, std::string_view runner_error) {
  std::string tool = tool_name_of(program);
  FailureReason seen = failure_reason_of_text(runner_error);
  ReasonKind kind = ReasonKind::tool_failed;
  // A start failure is the system's error alone; anything else the program said itself.
  if (seen.kind == ReasonKind::timed_out || seen.kind == ReasonKind::unconfined) kind = seen.kind;
  else if (seen.kind == ReasonKind::missing || seen.kind == ReasonKind::not_a_folder || seen.kind == ReasonKind::permission ||
           ends_with(trim(runner_error), CoreError::os_error_text(ENOEXEC)))
    kind = ReasonKind::tool_unavailable;
  return {kind, std::move(tool)};
}

}  // namespace nimbra
