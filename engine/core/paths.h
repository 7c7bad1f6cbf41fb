// Home folder, user-given path texts, and what "equal" and "inside" mean for paths.
// Paths are byte strings; they are compared by components (repeated separators,
// trailing separators and "." do not count; ".." is never resolved).
//
//   auto home = home_dir();                                  // CoreResult<std::string>
//   std::string p = expand_user_path("~/Documents", *home);  // "<home>/Documents"
//   if (!path_is_inside(canonical, canonical_home)) ...
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.h"

namespace nimbra {

// HOME when set and not empty, else the password database's entry for the real user id.
CoreResult<std::string> home_dir();

std::string expand_user_path(std::string_view text, std::string_view home);

// Component sequence: "/" as the first component of an absolute path, then the pieces.
std::vector<std::string> path_components(std::string_view path);
bool paths_equal(std::string_view a, std::string_view b);
// True when base's components are a prefix of path's (a path is inside itself).
bool path_is_inside(std::string_view path, std::string_view base);
// Absolute, and no ".." component.
bool is_clean_absolute(std::string_view path);
// Below "<home>/.Trash", or below a mounted volume's Trash for the home folder's owner
// (volume_trash_of).
bool is_in_trash(std::string_view home, std::string_view path);
// The user whose Trash folders they are: the home folder's owner, whose id names the
// folder below each volume's ".Trashes" (the effective user when the home cannot be read).
uid_t trash_user_id(std::string_view home);
// The volume "<volumes>/<name>" whose Trash for `user`, "<volume>/.Trashes/<user>", holds
// `path` strictly below it, written plainly; the volumes folder is the system-roots
// record's "/Volumes". Nothing for any other path, a ".Trashes" elsewhere included.
std::optional<std::string> volume_trash_of(std::string_view path, uid_t user);
// The path's own entry exists (a dangling link does).
bool path_exists(const std::string& path);
// For a look-up of `path` that failed with `error`: whether that is the plain answer "there
// is no such file". ENOENT and ENOTDIR are when the nearest entry on the way that is there is
// a folder, not when it is a link that leads nowhere (to a disk that is not connected, or a
// loop: what lies behind it was not seen, so the path may well be there), a pipe where a
// folder should be, or the path itself (then something else failed).
bool is_no_such_file(const std::string& path, int error);
// Adds `path` to `not_read` (when given) when a read of it failed with `error` for another
// reason than its being gone.
void note_unread(std::vector<std::string>* not_read, const std::string& path, int error);
// Whether `path` lies beneath a volume of the volumes folder (the system-roots record's
// "/Volumes") that the mount table does not show mounted, or when the table cannot be read:
// a disk that is not connected hides what is on it, so "no such file" there proves nothing.
// The path is taken as the system walks it (every link on the way followed, ".." after
// it), as the look-up that answered "no such file" did; true when that way cannot be read.
bool beneath_unmounted_volume(std::string_view path);

// Joining: an absolute `rel` replaces the base; otherwise base + "/" + rel.
std::string join_path(std::string_view base, std::string_view rel);
// The path without trailing separators and trailing "." pieces, which are no components:
// "a/b/./" names "a/b" (the system would resolve a link "b" for the longer text).
std::string_view without_trailing_noise(std::string_view path);
// Last component ("" for "/"), and everything before it.
std::string_view file_name(std::string_view path);
std::string parent_path(std::string_view path);
// Extension of the last component without the dot ("" when none).
std::string_view extension(std::string_view path);

// The canonical form (links followed), or the I/O error.
CoreResult<std::string> canonical_path(const std::string& path);

// The paths sorted, each once, without those beneath another of them: a folder that could
// not be read already says that nothing inside it was.
std::vector<std::string> outermost_paths(std::vector<std::string> paths);

}  // namespace nimbra
