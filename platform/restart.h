// Starts the application again from a new executable in place of the running process (the
// last step of a self-update): same process, same arguments and environment, so the new
// version takes over the window's place and the session bus name without a second copy.
#pragma once

#include <string>

namespace nimbra::platform {

// Does not return on success; answers the reason when the new program cannot start.
std::string restart_process(const std::string& executable);

}  // namespace nimbra::platform
