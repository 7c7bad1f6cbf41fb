/*
 * Resolves the running program's path from /proc/self/exe through the read seam; empty on failure.
 */
#include "platform/executable.h"

#include <climits>
#include <cstdlib>

#include "platform/file_reads.h"

namespace nimbra::platform {

std::string executable_path() {
  char buf[PATH_MAX];
  if (!reads::realpath("/proc/self/exe", buf)) return {};
  return buf;
}

}  // namespace nimbra::platform
