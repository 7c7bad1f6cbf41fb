// Calls of the page that the shell answers itself rather than the dispatcher: the window's
// theme and drag, and notification permission and posting. Each name must be granted by
// the context's capability.
#pragma once

#include <string>

#include "host/shell/app_context.h"
#include "platform/desktop.h"

namespace nimbra::host {

// Names of the shell's own calls begin with "plugin:".
bool is_shell_command(const std::string& name);
void run_shell_command(const Capability& capability, const std::string& name, const std::string& args_json,
                       const platform::IpcReply& reply);

}  // namespace nimbra::host
