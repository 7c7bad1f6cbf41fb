// Hands the user over to the system: shows one item of a Trash folder in the file manager,
// and opens the Full Disk Access pane of the system settings. Both wait for the opener (a
// short while: it only passes the request on); one that cannot start, fails or hangs is
// an `io` error naming the tool and the reason's kind (engine/core/hand_over.h).
//
//   if (auto shown = reveal_path_in_finder(item.path); !shown) answer(shown.error());
#pragma once

#include <string>

#include "engine/core/error.h"

namespace nimbra {

inline constexpr const char* kFullDiskAccessPane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";

// Only items inside a Trash folder are shown: any other path is refused with `unsafe_path`
// before anything runs; no home folder gives `io` "no home dir". An item no longer there
// answers null even when the opener failed on it.
CoreResult<void> reveal_path_in_finder(const std::string& path);
CoreResult<void> open_full_disk_access_pane();

}  // namespace nimbra
