// Application icons: the bundle's ICNS file made into a 64 x 64 RGBA PNG in base64, and the
// `app_icon` lookup by a path inside a bundle or a bundle-identifier hint, with the
// process-wide icon index and icon memo (each behind its own lock; icons are made outside both).
//
//   auto icon = app_icon_base64("/Applications/Foo.app");     // std::optional<std::string>
//   auto r = app_icon(std::nullopt, "com.foo.Foo.helper");     // CoreResult<optional<string>>
#pragma once

#include <optional>
#include <string>

#include "engine/core/error.h"

namespace nimbra {

// The bundle's icon file in Contents/Resources: CFBundleIconFile (".icns" added when it has no
// extension) when that is a regular file, else the first "*.icns" (any case) in path order.
std::optional<std::string> app_icon_file(const std::string& app_path);

// The icon as base64 PNG text; nothing for any failure.
std::optional<std::string> app_icon_base64(const std::string& app_path);

// The path up to and including its first component ending in ".app" (any case); nothing when
// there is none or a ".." comes first.
std::optional<std::string> app_path_in(const std::string& path);

// The icon of the application that `path` lies in, else of the installed application the
// hint names; null when none. Fails only with `no_home` when the index must be built.
CoreResult<std::optional<std::string>> app_icon(const std::optional<std::string>& path,
                                                const std::optional<std::string>& bundle_hint);

}  // namespace nimbra
