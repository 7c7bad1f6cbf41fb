// Deleting for good, without the Trash, entries that a clean could not move there: every
// requested path must be a direct entry of a folder that one of the given ids stands for
// now, and every path is checked before the first one is deleted.
//
//   auto report = delete_requested_paths(home, {"npm_cache"}, {home + "/.npm/_cacache/x"}, wl);
//   // unsafe_path for any path outside those folders; then nothing at all is deleted
#pragma once

#include <string>
#include <vector>

#include "engine/clean/clean_report.h"
#include "engine/core/process_snapshot.h"
#include "engine/core/whitelist.h"

namespace nimbra {

CoreResult<CleanReport> delete_requested_paths(const std::string& home, const std::vector<std::string>& ids,
                                               const std::vector<std::string>& paths, const Whitelist& wl,
                                               const ProcessSnapshot& processes);
CoreResult<CleanReport> delete_requested_paths(const std::string& home, const std::vector<std::string>& ids,
                                               const std::vector<std::string>& paths, const Whitelist& wl);

// The blocking work of `clean_delete_permanently`: the home folder, then the deletion.
CoreResult<CleanReport> clean_delete_worker(const std::vector<std::string>& ids, const std::vector<std::string>& paths,
                                            const Whitelist& wl);

}  // namespace nimbra
