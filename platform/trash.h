// Where the user's Trash lies for an item, the file manager's knowledge on macOS. The
// Linux build keeps the macOS layout: items of the home folder's volume go into
// "<home>/.Trash"; the engine renames them in itself (engine/trash/held_move.h).
//
//   auto trash = platform::open_trash_folder(parent_fd);
//   if (trash.fd >= 0) renameat2(parent_fd, name, trash.fd, free_name, RENAME_NOREPLACE);
#pragma once

#include <string>

namespace nimbra::platform {

struct TrashFolder {
  int fd = -1;        // the Trash folder held open (O_NOFOLLOW|O_DIRECTORY); the caller closes it
  std::string path;   // its path, for the record of where items went
  int error = 0;      // the errno when fd < 0 (ELOOP: a link; EPERM: not the user's own folder)
};

// The Trash for items in the folder held by `parent_fd`, created when missing; only a real
// folder owned by the user is answered, never one reached through a link.
TrashFolder open_trash_folder(int parent_fd);

}  // namespace nimbra::platform
