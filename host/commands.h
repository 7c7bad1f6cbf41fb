// The functions of the commands, one block per family file (host/commands_<family>.cpp).
// Shapes and helpers: host/command.h. The table that names them: host/command_table.cpp.
#pragma once

#include "host/command.h"

namespace nimbra::host::cmd {

// commands_trash.cpp

// commands_window.cpp
Answer set_tray_labels(const Args&, CommandContext&);
Answer set_keep_in_menu_bar(const Args&, CommandContext&);

// commands_login.cpp
Answer launch_at_login_status(const Args&, CommandContext&);
Answer set_launch_at_login(const Args&, CommandContext&);

// commands_openers.cpp

// commands_assistant.cpp

}  // namespace nimbra::host::cmd
