/*
 * Renames with renameat2 and RENAME_NOREPLACE, so an existing target makes the rename fail; the
 * result is 0 or the errno.
 */
#include "platform/rename.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace nimbra::platform {

int rename_no_replace(const std::string& from, const std::string& to) {
  return rename_no_replace_at(AT_FDCWD, from, AT_FDCWD, to);
}

int rename_no_replace_at(int from_dir, const std::string& from_name, int to_dir, const std::string& to_name) {
  if (::renameat2(from_dir, from_name.c_str(), to_dir, to_name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return errno;
}

}  // namespace nimbra::platform
