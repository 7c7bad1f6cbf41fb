// Starts an installed application on the user's request, after the same path check the
// uninstall commands make (a real bundle folder directly in an application folder).
//
//   auto started = open_app("/Applications/Foo.app");   // CoreResult<void>
#pragma once

#include <string>

#include "engine/core/error.h"

namespace nimbra {

// `no_home`, the errors of validate_app_path, or `io` naming the tool and the reason's kind
// when the opener cannot start, or fails or ends with a non-zero status soon after it started.
CoreResult<void> open_app(const std::string& path);

}  // namespace nimbra
