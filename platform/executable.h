// Where the running program's executable lies.
#pragma once

#include <string>

namespace nimbra::platform {

// The executable's path with symbolic links resolved; empty when the system does not say.
std::string executable_path();

}  // namespace nimbra::platform
