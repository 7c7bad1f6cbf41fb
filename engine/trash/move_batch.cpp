#include "engine/trash/move_batch.h"

#include <utility>

namespace nimbra {

namespace {
// Bounds what waits in memory; a batch's journal flushes stay one per 256 moves either way.
constexpr std::size_t kMostWaiting = 1024;
}  // namespace

void MoveBatch::add(std::string path, HeldMoveOptions options, Done done, std::string root) {
  moves_.push_back(CheckedMove{std::move(path), std::move(options), std::move(root)});
  done_.push_back(std::move(done));
  if (moves_.size() >= kMostWaiting) run();
}

void MoveBatch::run() {
  if (moves_.empty()) return;
  std::vector<CheckedMove> moves = std::exchange(moves_, {});
  std::vector<Done> done = std::exchange(done_, {});
  auto moved = move_checked_to_trash_all(root_, moves);
  for (std::size_t i = 0; i < moved.size(); ++i)
    if (done[i]) done[i](std::move(moved[i]));
}

}  // namespace nimbra
