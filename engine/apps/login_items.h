// Removing the login item named after an application, through a System Events script run
// by osascript. A name that could break out of the script's quoted text never reaches it.
//
//   LoginItemRemoval done = remove_login_item("Foo");   // done.removed: there was one
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/failure_reason.h"

namespace nimbra {

// The seven-line script that deletes login item `name` and answers "removed" or "none".
std::string login_item_script(std::string_view name);

// A plain single component without a double quote or a backslash.
bool login_item_name_allowed(std::string_view name);

struct LoginItemRemoval {
  bool removed = false;
  std::optional<std::string> error;  // already prefixed "Login: "
  FailureReason reason;               // why, when there is an error: osascript named
};
// A refused name runs nothing: not removed, no error. A reply other than the script's two
// words is an error, as a failed run is.
LoginItemRemoval remove_login_item(std::string_view name);

}  // namespace nimbra
