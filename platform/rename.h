// A rename that never replaces what lies at the destination (macOS renamex_np with
// RENAME_EXCL, Linux renameat2 with RENAME_NOREPLACE). Putting items back from the
// Trash and choosing a free name inside it both rely on it.
#pragma once

#include <string>

namespace nimbra::platform {

// 0 on success, else the errno: EEXIST when something already lies at `to`.
int rename_no_replace(const std::string& from, const std::string& to);
// The same between names inside two folders held open (renameatx_np / renameat2), so no
// path is looked up again between a check and the move.
int rename_no_replace_at(int from_dir, const std::string& from_name, int to_dir, const std::string& to_name);

}  // namespace nimbra::platform
