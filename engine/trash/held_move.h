// The one way the engine moves a checked path to the Trash: the path is walked down from
// the folder it was checked to be inside, each folder opened without following links, and
// the entry is renamed out of that held parent, so what was checked is what moves.
//
//   auto moved = move_checked_to_trash(canonical_home, canonical_home + "/Downloads/big.iso");
//   if (moved) where = *moved;                                   // "<home>/.Trash/big.iso"
//   else if (moved.error().fault == HeldMoveFault::link) ...     // refused, nothing moved
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/core/failure_reason.h"  // kChangedSinceChecked, the usual refusal
#include "engine/core/folder_lister.h"

namespace nimbra {

enum class HeldMoveFault {
  not_inside,  // not strictly below `root`, or a "." / ".." / empty component
  link,        // a folder on the way, or the entry itself, is a symbolic link
  refused,     // the caller's check said no
  system,      // the system refused (missing entry, no Trash folder, another volume...)
};

struct HeldMoveError {
  HeldMoveFault fault = HeldMoveFault::system;
  std::string text;  // plain words for the caller's per-item error list
  int error = 0;     // the system's error number, for `system`
};

// Why a move failed, as the interface words it: from the system's number when it refused,
// else from the refusal's words (a changed entry, a link on the way).
FailureReason failure_reason_of(const HeldMoveError& error);

// A file system object as the system names it: the device and inode seen when it was checked.
struct ItemIdentity {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  bool operator==(const ItemIdentity&) const = default;
};
ItemIdentity identity_of(const struct stat& st);

struct HeldMoveOptions {
  // A symbolic link as the entry itself is moved (the link, never what it points at).
  bool allow_link = false;
  // The folder holding the entry as it was listed: a held parent that is another folder
  // now (swapped since) refuses the move.
  std::optional<ItemIdentity> parent;
  // Looks at the held entry's own lstat right before the move; a text refuses the move.
  std::function<std::optional<std::string>(const struct stat&)> check;
  // The item moved earlier in the same action that this one belongs to (noted in its
  // history entry: see TrashedEntry::part_of).
  std::optional<std::string> part_of;
};

// The refusal when the move could not be noted for undo first: nothing moved.
inline constexpr std::string_view kNotJournaled = "não foi possível registrar a remoção para desfazê-la";

// Opens `folder` (absolute, already resolved, strictly inside `root`) the way the move
// reaches an entry's parent: walked down from `root`, no link followed on the way, so what
// is then done relative to it happens in the folder that was checked.
// With RootLink::Refuse, `root` itself must be no link either (a volume under /Volumes).
Result<FolderLister, HeldMoveError> open_checked_folder(const std::string& root, const std::string& folder,
                                                        RootLink root_link = RootLink::Follow);

// A check that lets only the entry checked move: one with another device and inode (put
// in its place since) is refused with `detail`.
std::function<std::optional<std::string>(const struct stat&)> only_entry_checked(
    const struct stat& checked, std::string_view detail = kChangedSinceChecked);

// Moves `path` (absolute, already resolved, strictly inside `root`) to the Trash under a
// name that is free there and that no unrestored history entry still points at. Noted in
// the calling thread's trash capture (trash.h) as `path` -> the answered place.
Result<std::string, HeldMoveError> move_checked_to_trash(const std::string& root, const std::string& path,
                                                         const HeldMoveOptions& options = {});

// The Trash folder holding `trashed` ("<home>/.Trash/..." or, for a mounted volume,
// "<volume>/.Trashes/<uid>/...": is_in_trash), walked down from the home folder or the
// volume without following a link, so that a Trash swapped for a link (or a volume that is
// one) is refused rather than taken from.
Result<FolderLister, HeldMoveError> open_trash_parent(const std::string& home, const std::string& trashed);

// Several moves as move_checked_to_trash makes them, one answer per move in order: they go
// in batches (up to 256 moves, or what 50 ms of checks reach) whose notes for undo reach the
// disk with one flush before the batch's first rename.
struct CheckedMove {
  std::string path;
  HeldMoveOptions options;
  // The folder `path` was checked to be inside, when not the call's `root`.
  std::string root = {};
};
std::vector<Result<std::string, HeldMoveError>> move_checked_to_trash_all(const std::string& root,
                                                                          const std::vector<CheckedMove>& moves);

// For tests that count the flushes of many moves: while set, a batch gathers for `span`
// rather than 50 ms, so that a busy machine checking slowly still fills whole batches;
// std::nullopt restores it. Process-wide.
void set_trash_batch_time_for_tests(std::optional<std::chrono::milliseconds> span);
struct WholeTrashBatchesForTests {
  WholeTrashBatchesForTests() { set_trash_batch_time_for_tests(std::chrono::minutes(1)); }
  ~WholeTrashBatchesForTests() { set_trash_batch_time_for_tests(std::nullopt); }
};

struct MoveBackOptions {
  // Refuse: `root` itself must be no link (a volume under /Volumes).
  RootLink root_link = RootLink::Follow;
  // The item that must arrive: anything else found at `path` after the rename (the entry
  // was exchanged meanwhile) goes back into the Trash folder and the move is `refused`.
  std::optional<ItemIdentity> item;
};

// Puts the entry `name` of the held Trash folder `from_folder` back at `path` (strictly
// inside `root`): the folders below `root` are opened without following links, the missing
// ones made on the way, and the final rename never replaces what lies at `path` (`system`
// with EEXIST).
Result<void, HeldMoveError> move_back_held(int from_folder, const std::string& name, const std::string& root,
                                           const std::string& path, const MoveBackOptions& options = {});

// Whether move_back_held would reach the folder that is to hold `path` (strictly inside
// `root`), looked at without changing anything: the folders on the way that exist are
// opened as it opens them, and the first missing one ends the walk (the move back makes it
// and what lies below). Nothing on success, else the failure that move would meet first.
Result<void, HeldMoveError> reach_way_back(const std::string& root, const std::string& path,
                                           RootLink root_link = RootLink::Follow);

// `path`, written below `home` or below `canonical_home`, as the same place below
// `canonical_home` with nothing on the way resolved (a link there is then refused by the
// held walk, never followed); nothing when it lies below neither.
std::optional<std::string> below_canonical_home(std::string_view home, std::string_view canonical_home,
                                                std::string_view path);

}  // namespace nimbra
