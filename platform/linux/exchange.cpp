#include "platform/exchange.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace nimbra::platform {

int exchange_paths(const std::string& a, const std::string& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return 0;
  // Older kernels and some file systems answer EINVAL or ENOSYS for a flag they lack.
  if (errno == EINVAL || errno == ENOSYS) return ENOTSUP;
  return errno;
}

}  // namespace nimbra::platform
