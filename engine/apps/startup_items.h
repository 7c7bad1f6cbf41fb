// The user's launch agents (~/Library/LaunchAgents/*.plist) as startup items, and switching
// one off or on by editing its text: a "Disabled" entry in the top-level dictionary. Nothing
// is loaded into or removed from launchd and nothing is deleted; the edit takes effect at
// the next login.
//
//   auto items = list_startup_items();                       // directory order
//   auto done = set_launch_agent_disabled(items->at(0).path, false);   // the wanted state
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/json.h"

namespace nimbra {

struct StartupItem {
  std::string id;     // "launch_agent_" + label
  std::string label;  // the file name without ".plist"
  std::string kind = "launch_agent";
  std::string path;
  bool enabled = true;
  bool managed_by_system = false;
  // The file is there but could not be read: listed so, never left out; `enabled` is then
  // not known (written false).
  bool not_read = false;
};

// Empty without a home folder or a launch agents folder; `io` when the folder cannot be
// listed. Every "*.plist" there that is no folder is a row: a binary property list is read
// as one (its switch refuses it, `launch_agent_unswitchable`); one whose state could not be
// read (a link that leads nowhere, too long, unreadable, no property list) is listed with
// `not_read`.
CoreResult<std::vector<StartupItem>> list_startup_items();

// Sets the agent at `path` to `enabled`. The path must name a regular file directly inside
// the launch agents folder once ".." and links are resolved (`launch_agent_outside`
// otherwise); the new text is written through a temporary file and a rename. An agent that
// is not there fails with `no_longer_exists`, one that could not be reached, read or written
// with `io_at` {path, detail, reason_kind}, a link with `symlink_unsupported`.
CoreResult<void> set_launch_agent_disabled(const std::string& path, bool enabled);

// Whether an agent's bytes say it is enabled: XML text by launch_agent_text_enabled, any
// other form (a binary list) read as a property list, false when its top-level "Disabled"
// is true; nothing when the bytes are no property list with a dictionary at its top.
std::optional<bool> launch_agent_enabled(std::string_view bytes);

// False exactly when a key "Disabled" of the top-level dictionary is followed, after white
// space only, by "<true/>".
bool launch_agent_text_enabled(std::string_view text);

// The text with its top-level Disabled entry set for `enabled`, or nothing when the text's
// layout does not allow that edit (the result always passes launch_agent_text_enabled).
std::optional<std::string> switch_launch_agent_text(std::string_view text, bool enabled);

ApiError err_launch_agent_outside(std::string_view dir);
// An agent whose text the switch cannot edit (a binary property list, a Disabled entry in
// another layout): `launch_agent_unswitchable` {path}.
ApiError err_launch_agent_unswitchable(std::string_view path);

Json to_json(const StartupItem& item);
Json to_json(const std::vector<StartupItem>& items);

}  // namespace nimbra
