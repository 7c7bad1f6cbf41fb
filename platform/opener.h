// How this OS hands the user over to its file manager and its settings: the tool and the
// arguments to run (macOS: `open -R <path>` and `open <url>`). Linux has no "select this file"
// call, so there the item's folder is opened instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nimbra::platform {

struct ToolRun {
  std::string_view tool;  // a nimbra::tools path; run it at system_path(tool)
  std::vector<std::string> args;
};

ToolRun reveal_run(std::string_view path);
ToolRun open_url_run(std::string_view url);
// Starts an application bundle (macOS: `open -- <bundle>`); Linux opens the folder.
ToolRun open_app_run(std::string_view app_path);

}  // namespace nimbra::platform
