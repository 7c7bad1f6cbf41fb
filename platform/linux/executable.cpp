#include "platform/executable.h"

#include <climits>
#include <cstdlib>

namespace nimbra::platform {

std::string executable_path() {
  char buf[PATH_MAX];
  if (!::realpath("/proc/self/exe", buf)) return {};
  return buf;
}

}  // namespace nimbra::platform
