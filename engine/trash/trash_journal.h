// The write-ahead record of one trashing action: each move is appended to a journal beside
// the history, and flushed to disk, before its rename, so that an action killed midway
// still leaves what it moved restorable. The finished action records its session and
// removes its journal; reading the history folds the journals left behind (a kill, a save
// that failed) into sessions of their own.
//
//   TrashJournalScope journal("clean");   // this thread's moves are journaled
//   ... move_checked_to_trash(...) ...    // notes each move through journal_trash_move
//   if (recorded) journal.discard();      // else the journal waits for the next fold
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/trash/history.h"

namespace nimbra {

// "trash-journal-<pid>-<millis>-<n>" in the application-support folder.
inline constexpr std::string_view kTrashJournalPrefix = "trash-journal-";

// One move as noted before it happened: the item's device and inode tell afterwards
// whether it really arrived at `trashed`.
struct JournalMove {
  std::string original;
  std::string trashed;
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  // The item it belongs with (TrashedEntry::part_of), kept through a fold.
  std::optional<std::string> part_of = {};
  bool operator==(const JournalMove&) const = default;
};

struct TrashJournal {
  std::string source;
  std::vector<JournalMove> moves;  // in the order noted
};

// The journal's text: a first line {"source":..}, then one line per move. A line that
// cannot be read (the last one cut by a kill) is passed over; nothing when the first
// line cannot be read.
std::optional<TrashJournal> read_trash_journal(std::string_view text);
std::string journal_header_line(std::string_view source);
std::string journal_move_line(const JournalMove& move);

// Notes a move about to happen in the calling thread's journal when one is on. False only
// when a journal is on and the note could not be written: the move must not happen then.
bool journal_trash_move(const std::string& original, const std::string& trashed, const struct stat& item,
                        const std::optional<std::string>& part_of = std::nullopt);

// Notes several moves about to happen with one flush to disk for them all; the same answer
// as journal_trash_move.
bool journal_trash_moves(const std::vector<JournalMove>& moves);

// How many times this thread's journals have been flushed to disk for moves about to
// happen: one per batch of moves, one per single move.
std::uint64_t trash_journal_flushes();

struct JournalState;

// The calling thread's journal for one action, opened with its first move. The file stays
// when the scope ends, unless discarded once the action's session is stored.
class TrashJournalScope {
 public:
  explicit TrashJournalScope(std::string_view source);
  ~TrashJournalScope();
  TrashJournalScope(const TrashJournalScope&) = delete;
  TrashJournalScope& operator=(const TrashJournalScope&) = delete;
  void discard();

 private:
  JournalState* previous_;
  JournalState* state_;
};

// A journal no running action holds any more, with the moves still to record.
struct LeftJournal {
  std::string file;  // name in the folder
  std::string source;
  std::vector<TrashedEntry> entries;
};

// Where a move could have come from and gone to: the bounds of a restore (history.h).
using JournalBounds = RestoreBounds;
// The bounds of this user (none without a home folder).
JournalBounds journal_bounds();

// Called under the history's lock: the journals in `dir` whose writer is gone. A move
// counts when its item lies at `trashed` (same device and inode), it lies within `bounds`
// as a real move would, and no unrestored entry of `sessions` names that place already;
// the rest never happened, are recorded, or were never written by a move. A journal that
// cannot be read, or is no regular file, is set aside.
std::vector<LeftJournal> left_trash_journals(const std::string& dir, const std::vector<TrashSession>& sessions,
                                             const JournalBounds& bounds);
// Once the history holding its moves is saved.
void remove_trash_journal(const std::string& dir, const std::string& file);

}  // namespace nimbra
