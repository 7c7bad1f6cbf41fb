// Moving the paths that the user picked on a screen to the Trash: only real entries
// inside the home folder (links resolved), never a symbolic link, an app bundle or the
// home folder itself; a real run is recorded as one "files" trash session.
//
//   auto report = trash_files_worker({"~/Downloads/big.iso"}, /*dry_run=*/false);
//   Json answer = to_json(*report);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/json.h"

namespace nimbra {

struct TrashFilesReport {
  std::vector<std::string> trashed;  // canonical paths, in input order
  std::vector<std::string> errors;   // "<path>: <reason>"
  std::vector<ApiError> rejected;    // refused by a guard
  std::uint64_t trashed_bytes = 0;   // on-disk size of what moved (0 on a dry run); not in the answer
};

// The per-path checks and moves; fails only without a usable home folder.
CoreResult<TrashFilesReport> trash_user_paths(const std::vector<std::string>& paths, bool dry_run);
// The blocking work of `trash_files`: the same, recorded as one session on a real run.
CoreResult<TrashFilesReport> trash_files_worker(const std::vector<std::string>& paths, bool dry_run);

// {trashed, errors, rejected}
Json to_json(const TrashFilesReport& report);

}  // namespace nimbra
