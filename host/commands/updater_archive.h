// The update archive (a tar, gzip-compressed or not, holding the application bundle as its
// one top-level folder): listing its entries, checking that every one lands inside the
// install folder, and unpacking it into an empty folder that becomes the new bundle.
//
//   auto entries = list_archive(bytes);            // headers only
//   auto plan = plan_unpack(*entries);             // refuses any escaping entry
//   auto done = unpack_archive(bytes, *plan, staging);
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace nimbra::host {

enum class EntryKind { file, directory, symlink, hardlink, other };

struct ArchiveEntry {
  std::string path;  // as stored
  EntryKind kind = EntryKind::file;
  std::string link;  // symlink target, or the hard link's stored path
  unsigned mode = 0;
};

// Where an entry goes, relative to the bundle's folder ("" is the bundle folder itself).
struct PlannedEntry {
  std::string path;
  EntryKind kind = EntryKind::file;
  std::string link;  // symlink target unchanged; hard link target relative to the bundle
};

struct UnpackPlan {
  std::string top;                    // the bundle's folder name in the archive
  std::vector<PlannedEntry> entries;  // one per archive entry, in order
  unsigned top_mode = 0;              // mode of the top folder's own entry, 0 when there is none
};

// The entries' headers, in archive order; fails on anything libarchive cannot read.
Result<std::vector<ArchiveEntry>, std::string> list_archive(std::string_view bytes);

// Pure. Every entry must lie under one top-level folder and stay inside it: no absolute
// path, no "..", no entry below a symbolic link, no special files, no path twice (folders
// aside); a symbolic link's target, judged from the link's own folder and through the
// archive's other links, and a hard link's target must stay inside too. Relative links
// inside the bundle are normal. One bad entry refuses the whole archive.
Result<UnpackPlan, std::string> plan_unpack(const std::vector<ArchiveEntry>& entries);

// Writes the planned entries below `folder` (absolute, without symbolic links in its path,
// existing and empty); nothing is written through a link. On failure `folder` may hold
// part of the archive: the caller removes it.
Result<void, std::string> unpack_archive(std::string_view bytes, const UnpackPlan& plan, const std::string& folder);

}  // namespace nimbra::host
