// Start at login, LaunchAgent style: "~/Library/LaunchAgents/Nimbra Pro.plist" naming the
// running executable. Launch at login is on exactly when that file exists; nothing is loaded
// into the launch service now, the file takes effect at the next login. Failures are plain
// texts, answered as they stand (the settings card words the system's "(os error N)" itself),
// but for a link at the file's name: the refusal `login_item_link` {path}, which the card
// words in its language. A link there is never our login item, nor written through.
//
//   auto on = launch_at_login_enabled();                         // Result<bool, std::string>
//   auto done = enable_launch_at_login(platform::executable_path());   // CoreResult<void>
#pragma once

#include <string>

#include <string_view>

#include "base/result.h"
#include "engine/core/error.h"

namespace nimbra {

// The property list: Label, ProgramArguments (the executable alone) and RunAtLoad, as XML.
std::string launch_agent_plist(const std::string& executable);

// Whether our file is there (a regular file, not a link); fails when that cannot be told (a
// folder that cannot be read, a pipe at its name).
Result<bool, std::string> launch_at_login_enabled();
// Checks the executable path ("app path doesn't exist: ", "app path is not absolute: "),
// creates ~/Library/LaunchAgents when missing and writes the file beside it and renames it
// over it. A link at its name is refused (`login_item_link`); other failures are `io` texts.
CoreResult<void> enable_launch_at_login(const std::string& executable);
// Removes the file; a file that is not there (nor its folder) counts as removed, and so does
// a link at its name, which is left as it is.
Result<void, std::string> disable_launch_at_login();

// The refusal of a link where the login item goes: `login_item_link` {path}.
ApiError err_login_item_link(std::string_view path);

}  // namespace nimbra
