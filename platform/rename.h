// A rename that never replaces what lies at the destination (macOS renamex_np with
// RENAME_EXCL, Linux renameat2 with RENAME_NOREPLACE). Putting items back from the
// Trash and choosing a free name inside it both rely on it.
#pragma once

#include <string>

namespace nimbra::platform {

// 0 on success, else the errno: EEXIST when something already lies at `to`.
int rename_no_replace(const std::string& from, const std::string& to);

}  // namespace nimbra::platform
