/*
 * Lists the largest files under roots that lie inside the home folder. find_large_files_worker
 * canonicalizes the home folder, turns the day count into an AgeFilter and canonicalizes each
 * root. Once a root is known to lie inside home, it goes to collect_large_files, whose recursive
 * walk descends through FolderLister and appends the regular files that meet the size and age
 * limits. Paths that could not be read gather in one list, which outermost_paths reduces. The
 * files are then stably sorted largest first and cut to kLargeFilesKept.
 */
#include "engine/analysis/large_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "engine/core/clock.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

constexpr std::uint64_t kSecondsPerDay = 86'400;

// Whole seconds since the file was modified; 0 for a time in the future or before 1970
// (the epoch itself is a time like any other).
std::uint64_t age_seconds(const struct stat& st, std::int64_t now) {
  const std::int64_t modified = st.st_mtim.tv_sec;
  // A negative time counts as age 0, so with the filter on such a file is left out unless
  // min_age_secs is 0.
  if (modified < 0 || st.st_mtim.tv_nsec < 0 || now < modified) return 0;
  return static_cast<std::uint64_t>(now - modified);
}

void walk(FolderLister folder, const std::string& path, std::uint64_t min_bytes, const AgeFilter& age,
          std::vector<LargeFile>& out, std::vector<std::string>* not_read) {
  while (const FolderEntry* entry = folder.next()) {
    if (entry->kind == EntryKind::Folder) {
      walk(folder.open_child(entry->c_name()), join_path(path, entry->name), min_bytes, age, out, not_read);
      continue;
    }
    if (entry->kind == EntryKind::Unknown) {  // its own metadata could not be read
      // errno is taken at once, before further calls can change it.
      const int error = errno;
      note_unread(not_read, join_path(path, entry->name), error);
      continue;
    }
    if (entry->kind != EntryKind::File) continue;  // links, sockets, devices
    const struct stat* st = folder.stat();
    if (!st) {
      const int error = errno;
      note_unread(not_read, join_path(path, entry->name), error);
      continue;
    }
    // The stat taken now can disagree with the listing's kind when the entry was swapped between
    // the two.
    if (!S_ISREG(st->st_mode)) continue;  // replaced meanwhile
    // This is allocated size, not length: a file given 3 MiB by posix_fallocate has 6,144 blocks,
    // or 3,145,728 bytes, while a sparse file counts only its allocated blocks.
    const std::uint64_t size = static_cast<std::uint64_t>(st->st_blocks) * 512;
    if (size < min_bytes) continue;
    if (age.on && age_seconds(*st, age.now) < age.min_age_secs) continue;
    out.push_back({lossy_utf8(join_path(path, entry->name)), size, unix_seconds(st->st_mtim)});
  }
  // Not opened, or the listing stopped early: what it holds was not all seen.
  note_unread(not_read, path, folder.error());
}

}  // namespace

void collect_large_files(const std::string& folder, std::uint64_t min_bytes, const AgeFilter& age,
                         std::vector<LargeFile>& out, std::vector<std::string>* not_read) {
  walk(FolderLister::open(folder, RootLink::Refuse), folder, min_bytes, age, out, not_read);
}

CoreResult<std::vector<LargeFile>> find_large_files_worker(const std::vector<std::string>& roots,
                                                           std::uint64_t min_bytes,
                                                           std::optional<std::uint64_t> min_age_days,
                                                           std::vector<std::string>* not_read) {
  auto home = home_dir();
  if (!home) return err(home.error());
  auto canonical_home = canonical_path(*home);
  if (!canonical_home) return err(canonical_home.error());

  AgeFilter age;
  age.now = now_unix_seconds();
  if (min_age_days) {
    age.on = true;
    // Days beyond UINT64_MAX / 86,400 clamp to UINT64_MAX instead of wrapping; 30 days gives
    // 2,592,000 seconds.
    age.min_age_secs = *min_age_days > std::numeric_limits<std::uint64_t>::max() / kSecondsPerDay
                           ? std::numeric_limits<std::uint64_t>::max()
                           : *min_age_days * kSecondsPerDay;
  }

  std::vector<LargeFile> files;
  std::vector<std::string> unread;
  for (const auto& root : roots) {
    const std::string expanded = expand_user_path(root, *home);
    auto canonical = canonical_path(expanded);
    if (!canonical) {
      // A folder that does not exist is no error; one there but out of reach (a link that
      // leads nowhere or round in a loop) was not read.
      if (!is_no_such_file(expanded, ENOENT)) unread.push_back(lossy_utf8(expanded));
      continue;
    }
    // One root outside home fails the whole search and discards files already found under earlier
    // roots. The check runs on the canonical path, so "~/../.." is refused too.
    if (!path_is_inside(*canonical, *canonical_home)) return err(CoreError::from_api(err_outside_home(root)));
    collect_large_files(*canonical, min_bytes, age, files, &unread);
  }
  if (not_read) *not_read = outermost_paths(std::move(unread));
  // Sorting before truncating keeps the 500 largest; stable_sort leaves equal sizes in walk order.
  std::stable_sort(files.begin(), files.end(),
                   [](const LargeFile& a, const LargeFile& b) { return a.size_bytes > b.size_bytes; });
  if (files.size() > kLargeFilesKept) files.resize(kLargeFilesKept);
  return files;
}

Json to_json(const LargeFile& file) {
  Json out = Json::object();
  out["path"] = file.path;
  out["size_bytes"] = file.size_bytes;
  out["modified_secs"] = file.modified_secs;
  return out;
}

Json to_json(const std::vector<LargeFile>& files) {
  Json out = Json::array();
  for (const auto& file : files) out.push_back(to_json(file));
  return out;
}

}  // namespace nimbra
