// The running program's own command-line arguments, so that a restart into a new version of
// the program passes them on unchanged.
#pragma once

#include <string>
#include <vector>

namespace nimbra::platform {

// The arguments after the program name; empty when the system does not say.
std::vector<std::string> own_arguments();

}  // namespace nimbra::platform
