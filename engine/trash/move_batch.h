// Moves a command gathers while it checks its items, made together so that their notes for
// undo reach the disk once per batch rather than once per move (move_checked_to_trash_all).
// Each answer reaches the callback given with its move, in the order the moves were added.
//
//   MoveBatch batch(canonical_home);
//   for (const auto& item : items) batch.add(item.path, options, [&](auto moved) { ... });
//   batch.run();  // before the batch goes: moves not run are never made
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "engine/trash/held_move.h"

namespace nimbra {

class MoveBatch {
 public:
  using Moved = Result<std::string, HeldMoveError>;
  using Done = std::function<void(Moved)>;

  // `root`: the folder the paths were checked to be inside (resolved, absolute).
  explicit MoveBatch(std::string root) : root_(std::move(root)) {}

  // A move of `path`, strictly inside the batch's root or inside `root` when one is given.
  // Made at the next run; past a large number of waiting moves a run starts by itself.
  void add(std::string path, HeldMoveOptions options, Done done, std::string root = {});

  // Makes every waiting move and answers each, in the order they were added.
  void run();

 private:
  std::string root_;
  std::vector<CheckedMove> moves_;
  std::vector<Done> done_;
};

// The answer most commands give a move: the item counted as gone with its size (`path`
// joins the report's `trashed`), or its failure kept as "<path>: <why>" in `errors`.
template <class Report>
MoveBatch::Done count_in(Report& report, std::string path, std::uint64_t size) {
  return [&report, path = std::move(path), size](MoveBatch::Moved moved) {
    if (!moved) {
      report.errors.push_back(path + ": " + moved.error().text);
      return;
    }
    report.total_bytes += size;
    report.trashed.push_back(path);
  };
}

}  // namespace nimbra
