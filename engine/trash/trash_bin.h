// What lies in the user's Trash folders (the home folder's ".Trash" and each mounted
// volume's ".Trashes/<uid>"), which of it this system put there and from where, and
// deleting it for good. Deleting records nothing: it cannot be undone.
//
//   auto listing = scan_trash_bin();                        // items largest first
//   auto report = empty_trash_bin(std::vector<std::string>{item.path}, /*dry_run=*/true);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/trash/history.h"
#include "engine/core/json.h"

namespace nimbra {

struct TrashFolder {
  std::string path;
  std::string location;  // "home", or the volume's folder name under /Volumes
  bool is_home = false;
};

struct TrashBinItem {
  std::string path;
  std::string name;
  std::uint64_t size_bytes = 0;
  bool is_dir = false;
  std::optional<std::uint64_t> moved_secs;
  std::string location;
  std::optional<std::string> origin;
  std::optional<std::string> session_id;
  // Put Back would take it now to `origin` (RestoreCheck: within the bounds of its Trash,
  // no link on the way back, the item that moved); false without an origin.
  bool restorable = false;
  // The item of the same session this one belongs with (git's record of a worktree names
  // the worktree's folder), and whether that item came back without it.
  std::optional<std::string> part_of;
  bool part_of_restored = false;
  // With `restorable` false: the path that could not be read or walked to tell whether it
  // can come back (the item, or its way back), so it is not taken for one that cannot.
  std::optional<std::string> restore_failed_at;
  // Something in it could not be looked at or listed: `size_bytes` counts only what was.
  bool size_unread = false;
};

// A Trash folder that is there but could not be read in full (a file or a link where the
// folder should be, a folder that is not the user's, a listing that broke off), or an entry
// of it that could not be looked at: what it holds is not in the listing, which is then no
// empty Trash.
struct UnreadTrash {
  std::string path;
  std::string location;
  std::string detail;
  bool operator==(const UnreadTrash&) const = default;
};

struct TrashBinListing {
  std::vector<TrashBinItem> items;
  std::uint64_t total_bytes = 0;
  std::uint64_t count = 0;
  bool blocked = false;  // the home Trash was refused for lack of permission
  std::vector<UnreadTrash> unread;  // written as `unread` only when not empty
  // The undo history that could not be read (written only then): no item has an origin,
  // which says nothing of where they came from.
  std::optional<std::string> history_unread;
};

struct EmptyTrashReport {
  bool dry_run = false;
  std::vector<std::string> removed;
  std::uint64_t bytes = 0;
  std::vector<std::string> errors;
  bool blocked = false;
};

// Whether the home folder's Trash opens as the Trash itself opens it: one step down from
// the home folder, never through a link, a real folder of the user's.
enum class HomeTrashAccess { open, refused, absent, not_read };
HomeTrashAccess home_trash_access();

// The home Trash (always), then each volume's Trash for the user that can be listed.
CoreResult<std::vector<TrashFolder>> trash_folders();
// Lists the folders; `sessions` tell where items came from. Largest first, then by name.
TrashBinListing list_trash_bin(const std::vector<TrashFolder>& folders, const std::vector<TrashSession>& sessions);

// The bodies of the two Trash commands.
CoreResult<TrashBinListing> scan_trash_bin();
// No list means everything in the Trash folders; an empty list means nothing.
CoreResult<EmptyTrashReport> empty_trash_bin(const std::optional<std::vector<std::string>>& paths, bool dry_run);

Json to_json(const TrashBinItem& item);
Json to_json(const TrashBinListing& listing);
Json to_json(const EmptyTrashReport& report);

}  // namespace nimbra
