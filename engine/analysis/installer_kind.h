// Which download leftovers are installers: disk images, installer packages and Xcode
// archives by their extension, and zip archives whose central directory (read from the
// archive's last 256 KiB only) names an application bundle, a package or a disk image.
//
//   if (is_installer(dir_fd, name, /*is_folder=*/false)) ...  // name relative to dir_fd
//   bool app_inside = zip_tail_names_installer(last_256_kib);
#pragma once

#include <cstddef>
#include <string_view>

namespace nimbra {

// The central directory of any ordinary download lies within this many bytes of its end.
inline constexpr std::size_t kZipTailBytes = 262'144;

// "dmg", "pkg", "mpkg" or "xip", compared with the name's lower-cased extension.
bool has_installer_extension(std::string_view name);

// Scans the bytes for central-directory records ("PK\1\2"); true at the first file name
// that contains ".app/" or ends with ".pkg", ".dmg" or ".mpkg" (lower-cased). Pure.
bool zip_tail_names_installer(std::string_view tail);

// The installer test of one entry, opened relative to the folder `dir_fd` (or AT_FDCWD
// with a path). An extension from the list makes files and folders installers; a file
// named "*.zip" is opened (never followed through a link, never waiting on a pipe) and
// only a regular file's tail is read. Call it for regular files and folders only.
bool is_installer(int dir_fd, const char* path, std::string_view name, bool is_folder);

}  // namespace nimbra
