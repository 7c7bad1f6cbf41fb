// The undo memory: every real trashing action leaves one TrashSession in
// "trash-history.json" (20 newest kept), from which whole sessions or single items are
// put back. Putting back never overwrites anything.
//
//   record_trash_session(dir, "files", 0, entries, now_millis());
//   auto report = restore_trash_session(id);          // CoreResult<RestoreReport>
//   Json answer = to_json(*report);
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/failure_reason.h"
#include "engine/core/json.h"

namespace nimbra {

struct TrashedEntry {
  std::string original;
  std::optional<std::string> trashed;  // null when the file manager did not say
  bool restored = false;
  // The item's device and inode when it moved (0 when not noted): a restore takes only
  // that item back from the Trash, never another put under its name since.
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  // The `original` of another entry of the same session that this one is part of (git's
  // record of a worktree folder): putting that one back puts this one back too, and one
  // without the other is not whole.
  std::optional<std::string> part_of = std::nullopt;
  bool operator==(const TrashedEntry&) const = default;
};

struct TrashSession {
  std::string id;  // milliseconds in decimal, "-2", "-3"... on a clash
  std::uint64_t ts = 0;
  std::string source;
  std::uint64_t bytes = 0;
  std::vector<TrashedEntry> entries;
  bool operator==(const TrashSession&) const = default;
};

struct TrashHistory {
  std::vector<TrashSession> sessions;  // newest first
  // The stored file was there but could not be read (damaged, or refused by the system):
  // `sessions` is then empty, and the file is set aside at the next write, never replaced.
  bool unreadable = false;
};

inline constexpr std::size_t kMaxTrashSessions = 20;
inline constexpr std::string_view kTrashHistoryFile = "trash-history.json";

enum class RestoreReason { already_restored, unknown, not_in_trash, original_occupied, invalid, failed };
std::string_view restore_reason_name(RestoreReason reason);

struct RestoreSkip {
  std::string original;
  std::optional<std::string> trashed;
  RestoreReason reason = RestoreReason::unknown;
  std::optional<std::string> part_of = std::nullopt;  // the entry's, so the answer can say what is not whole
  // For `failed`: what refused it (a link on the way back, another item under its name in
  // the Trash, the system's refusal), so that nobody is told to drag it back where that
  // would follow the link. Nothing when not known.
  std::optional<FailureReason> cause = std::nullopt;
  bool operator==(const RestoreSkip&) const = default;
};

// Why an entry cannot come back now, as a restore would answer it.
struct RestoreRefusal {
  RestoreRefusal() = default;
  RestoreRefusal(RestoreReason reason_, std::optional<FailureReason> cause_ = std::nullopt)  // NOLINT: a reason alone is one
      : reason(reason_), cause(std::move(cause_)) {}
  RestoreReason reason = RestoreReason::failed;
  std::optional<FailureReason> cause = std::nullopt;  // for `failed`, as in RestoreSkip
  // For `failed` when the check could not get through: the item in the Trash when its
  // Trash folder or the item itself could not be read, the original when its way back
  // could not be walked. The entry may well come back once that is read; never "gone".
  std::optional<std::string> failed_at = std::nullopt;
  bool operator==(const RestoreRefusal&) const = default;
};

struct RestoreReport {
  std::vector<std::string> restored;
  std::vector<RestoreSkip> skipped;
};

// JSON forms, fields in the file's and the answers' order.
Json to_json(const TrashedEntry& entry);
Json to_json(const TrashSession& session);
Json to_json(const TrashHistory& history);
Json to_json(const RestoreReport& report);
// The file's text: what to_pretty_json(to_json(TrashHistory{sessions})) gives, written
// without the value tree.
std::string trash_history_text(const std::vector<TrashSession>& sessions);
// The file's reader: strict about the known keys, blind to unknown ones.
Result<TrashHistory, std::string> read_trash_history(std::string_view text);
// The same over the file read a piece at a time.
Result<TrashHistory, std::string> read_trash_history(JsonPieces& pieces);

// A missing, unreadable or damaged file reads as an empty history (`unreadable` set for
// the last two).
TrashHistory load_trash_history(const std::string& dir);
CoreResult<void> save_trash_history(const std::string& dir, const std::vector<TrashSession>& sessions);
// Nothing for an empty list (the file is not touched), else the stored session.
CoreResult<std::optional<TrashSession>> record_trash_session(const std::string& dir, std::string_view source,
                                                             std::uint64_t bytes,
                                                             std::vector<TrashedEntry> entries,
                                                             std::uint64_t millis);

// Where the items of this user's Trash folders go back to, found once for many entries:
// an item of the home Trash came from inside the home folder or the applications folder
// (each as given or resolved), an item of a volume's Trash from inside that volume.
struct RestoreBounds {
  std::string home;
  std::vector<std::string> roots;  // for the home Trash
  uid_t user = 0;                  // whose ".Trashes/<id>" on a volume is a Trash
  // The same places cut into their names (path_components without the leading "/"), so
  // that many paths are weighed against them without cutting these again.
  std::vector<std::string> home_trash_names;
  std::vector<std::vector<std::string>> root_names;
  std::vector<std::string> volumes_names;  // the system-roots record's "/Volumes"
  std::string volumes_folder;              // the same written plainly
  std::string user_name;                   // `user` in decimal
};
RestoreBounds restore_bounds(std::string_view home);
// Whether an item at `trashed` may go back to `original`: `trashed` lies in one of the
// user's Trash folders and `original` strictly inside a place its moves come from.
bool may_restore_to(const RestoreBounds& bounds, std::string_view trashed, std::string_view original);

// Puts one entry back; the entry's `original` on success (and `restored` set), else why not.
// An `original` outside the bounds of its Trash is `invalid`, whatever the history says.
std::variant<std::string, RestoreSkip> restore_entry(TrashedEntry& entry, std::string_view home);
std::variant<std::string, RestoreSkip> restore_entry(TrashedEntry& entry, const RestoreBounds& bounds);
// The final move of a restore: the folders from the root of its bounds down to `original`
// opened without following links (missing ones made), then one rename that never replaces
// what lies at `original`. Nothing on success, else `invalid` (out of bounds),
// `original_occupied` (something is there now) or `failed` (a link on the way included, or
// on the way to the Trash from `home`).
std::optional<RestoreReason> move_back(const std::string& home, const std::string& trashed,
                                       const std::string& original);

// Whether entries can still come back as restore_entry would find them now: not restored,
// with a Trash path, the original within bounds and reached by the walk a restore makes
// (a link on the way refuses; folders missing there are made by the restore), and the
// item that moved still in its Trash folder reached without a link. Whether the original's
// place is free is not asked: that is the restore's own answer. Each Trash folder is
// listed and each way back walked once, however many entries name them.
//
//   RestoreCheck check(home);
//   for (const auto& entry : session.entries) if (check.can_come_back(entry)) ...
class RestoreCheck {
 public:
  explicit RestoreCheck(std::string_view home);
  ~RestoreCheck();
  bool can_come_back(const TrashedEntry& entry);
  // Why it cannot, nothing when it can: the reason (and cause) a restore would skip it with
  // now, a taken original place aside.
  std::optional<RestoreRefusal> refusal(const TrashedEntry& entry);
  // Whether the item that moved is in its Trash folder (reached without a link), not put
  // back: it may be there and still not come back (a link now on its way back). Nothing
  // when that could not be told (its Trash folder or the item could not be read).
  std::optional<bool> in_trash(const TrashedEntry& entry);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The answer of `trash_history`: the stored sessions, each entry also saying in `in_trash`
// whether its item is in the Trash and, after it, in `restorable` whether it can still come
// back (RestoreCheck); an entry not put back that cannot come back also says why in
// `restore_reason` (a RestoreReason name) and, for `failed`, `restore_cause` (a failure
// reason) and, when the check could not get through, `restore_failed_at` (the path it could
// not read or walk; `in_trash` is then null when the Trash side is what was not read). Then
// `unreadable`: whether the stored file could not be read. The file never
// holds those fields: they are read afresh on every answer.
Json trash_history_answer(const TrashHistory& history, std::string_view home);

// The bodies of the history commands.
CoreResult<TrashHistory> trash_history();
CoreResult<RestoreReport> restore_trash_session(const std::string& id);
CoreResult<RestoreReport> restore_trash_items(const std::vector<std::string>& paths);

}  // namespace nimbra
