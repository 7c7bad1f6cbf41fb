/*
 * Builds the xdg-open command runs that reveal a path's folder, open a URL or open an application,
 * each passing one argument.
 */
#include "platform/opener.h"

#include "base/system_roots.h"

namespace nimbra::platform {

ToolRun reveal_run(std::string_view path) {
  std::string_view folder = path;
  auto slash = folder.find_last_of('/');
  // Reveals the containing folder: "/home/a/f.txt" gives "/home/a", "/f" gives "/", and a path
  // without a slash is passed as it is.
  if (slash != std::string_view::npos) folder = slash == 0 ? std::string_view("/") : folder.substr(0, slash);
  return {tools::xdg_open, {std::string(folder)}};
}

ToolRun open_url_run(std::string_view url) { return {tools::xdg_open, {std::string(url)}}; }

ToolRun open_app_run(std::string_view app_path) { return {tools::xdg_open, {std::string(app_path)}}; }

}  // namespace nimbra::platform
