/*
 * Keeps a per-thread list of Trash moves: begin saves the outer capture and starts an empty one,
 * note appends while one is on, and end takes the list and restores the outer, so nested captures
 * each keep only their own moves.
 */
#include "engine/trash/trash.h"

#include "engine/core/app_data.h"
#include "engine/core/clock.h"

namespace nimbra {
namespace {
thread_local TrashCapture t_capture;
}  // namespace

void note_trash_move(TrashedEntry entry) {
  if (t_capture) t_capture->push_back(std::move(entry));
}

TrashCapture begin_trash_capture() {
  TrashCapture previous = std::move(t_capture);
  t_capture.emplace();
  return previous;
}

std::vector<TrashedEntry> end_trash_capture(TrashCapture previous) {
  std::vector<TrashedEntry> taken = t_capture ? std::move(*t_capture) : std::vector<TrashedEntry>{};
  t_capture = std::move(previous);
  return taken;
}

bool record_captured_moves(std::string_view source, std::uint64_t bytes, std::vector<TrashedEntry> entries) {
  // An empty capture counts as stored, so the caller still discards its journal.
  if (entries.empty()) return true;
  auto dir = app_data_dir();
  if (!dir) return false;
  return record_trash_session(*dir, source, bytes, std::move(entries), now_millis()).ok();
}

}  // namespace nimbra
