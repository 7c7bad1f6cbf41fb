// The per-thread capture that notes every move to the Trash of one action (made by
// move_checked_to_trash, held_move.h) so that the action is recorded as one undoable session.
//
//   auto report = run_recorded_trash_action(dry_run, "files",
//       [&] { return trash_user_paths(paths, false); },   // calls move_checked_to_trash
//       [](const auto&) { return std::uint64_t{0}; });     // bytes of the session
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/trash/history.h"
#include "engine/trash/trash_journal.h"
#include "base/result.h"

namespace nimbra {

// Notes one move in the calling thread's capture when it is on.
void note_trash_move(TrashedEntry entry);

// The calling thread's capture: off (nullopt) or on with the moves noted so far.
using TrashCapture = std::optional<std::vector<TrashedEntry>>;
// Switches the capture on with an empty list; answers the state to hand back to the end.
TrashCapture begin_trash_capture();
// The moves noted since the matching begin; puts the earlier state back.
std::vector<TrashedEntry> end_trash_capture(TrashCapture previous);

// Begin and end as one scope, so the earlier capture comes back even if the action throws.
class TrashCaptureScope {
 public:
  TrashCaptureScope() : previous_(begin_trash_capture()) {}
  ~TrashCaptureScope() {
    if (!finished_) end_trash_capture(std::move(previous_));
  }
  TrashCaptureScope(const TrashCaptureScope&) = delete;
  TrashCaptureScope& operator=(const TrashCaptureScope&) = delete;
  std::vector<TrashedEntry> finish() {
    finished_ = true;
    return end_trash_capture(std::move(previous_));
  }

 private:
  TrashCapture previous_;
  bool finished_ = false;
};

// Stores what one action moved as a session in the application-support folder; every
// failure (no folder, history not saved) is dropped, as recording never fails an action.
// True when there was nothing to store or it is stored.
bool record_captured_moves(std::string_view source, std::uint64_t bytes, std::vector<TrashedEntry> entries);

// The recording sequence around one trashing action: a dry run runs the action alone; a
// real run journals each move before it happens (trash_journal.h), captures its moves and
// records them, successful or not, before answering. An action that dies, or whose session
// cannot be saved, leaves its journal for the next reading of the history.
template <class Action, class BytesOf>
auto run_recorded_trash_action(bool dry_run, std::string_view source, Action&& action, BytesOf&& bytes_of)
    -> decltype(action()) {
  if (dry_run) return action();
  TrashJournalScope journal(source);
  TrashCaptureScope capture;
  auto outcome = action();
  std::vector<TrashedEntry> entries = capture.finish();
  if (record_captured_moves(source, bytes_of(outcome), std::move(entries))) journal.discard();
  return outcome;
}

}  // namespace nimbra
