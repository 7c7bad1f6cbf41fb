// Start at login, LaunchAgent style: "~/Library/LaunchAgents/Nimbra Pro.plist" naming the
// running executable. Launch at login is on exactly when that file exists; nothing is loaded
// into the launch service now, the file takes effect at the next login. Failures are plain
// texts, answered as they stand (the settings card words the system's "(os error N)" itself).
//
//   auto on = launch_at_login_enabled();                         // Result<bool, std::string>
//   auto done = enable_launch_at_login(platform::executable_path());
//   if (!done) return reject_text(done.error());
#pragma once

#include <string>

#include "base/result.h"

namespace nimbra {

// The property list: Label, ProgramArguments (the executable alone) and RunAtLoad, as XML.
std::string launch_agent_plist(const std::string& executable);

// Whether the file exists; fails when that cannot be told (a folder that cannot be read).
Result<bool, std::string> launch_at_login_enabled();
// Checks the executable path ("app path doesn't exist: ", "app path is not absolute: "),
// creates ~/Library/LaunchAgents when missing and writes the file.
Result<void, std::string> enable_launch_at_login(const std::string& executable);
// Removes the file; a file that is not there (nor its folder) counts as removed.
Result<void, std::string> disable_launch_at_login();

}  // namespace nimbra
