// Moving one item into the user's Trash, the file manager's job on macOS. The Linux
// build keeps the macOS layout: the item is renamed into "<home>/.Trash" under a name
// that is free there; nothing is ever copied or overwritten.
//
//   auto r = platform::trash_item("/Users/u/big.iso");
//   if (r.ok) where = r.trashed;   // "/Users/u/.Trash/big.iso" (or "big 2.iso" on a clash)
#pragma once

#include <optional>
#include <string>

namespace nimbra::platform {

struct TrashItemResult {
  bool ok = false;
  std::optional<std::string> trashed;  // where the item went, when the system says
  std::string error;                   // the system's description of the failure
};

TrashItemResult trash_item(const std::string& path);

}  // namespace nimbra::platform
