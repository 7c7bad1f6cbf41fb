#include "engine/analysis/duplicate_files.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "engine/analysis/content_hash.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

constexpr std::string_view kSizeOnlyPrefix = "size-only:";
constexpr std::string_view kChangedDetail = "o arquivo mudou durante a busca";

void add_file(std::string path, const struct stat& st, SizeMap& sizes) {
  if (!S_ISREG(st.st_mode) || st.st_size <= 0) return;
  sizes[static_cast<std::uint64_t>(st.st_size)].push_back({std::move(path), st.st_dev, st.st_ino});
}

using Unread = std::vector<std::string>*;  // where what could not be read goes, or nothing

void walk(FolderLister folder, const std::string& path, SizeMap& sizes, Unread not_read) {
  while (const FolderEntry* entry = folder.next()) {
    if (entry->kind == EntryKind::Folder) {
      walk(folder.open_child(entry->c_name()), join_path(path, entry->name), sizes, not_read);
    } else if (entry->kind == EntryKind::Unknown) {  // its own metadata could not be read
      const int error = errno;
      note_unread(not_read, join_path(path, entry->name), error);
    } else if (entry->kind == EntryKind::File) {
      // Replaced by something else: add_file looks at what is there.
      if (const struct stat* st = folder.stat()) {
        add_file(join_path(path, entry->name), *st, sizes);
      } else {
        const int error = errno;
        note_unread(not_read, join_path(path, entry->name), error);
      }
    }
  }
  // Not opened, or the listing stopped early: what it holds was not all seen.
  note_unread(not_read, path, folder.error());
}

// The one diagnostic line of the search, written whole; the file is one not read.
void report_skip(const FoundFile& file, const CoreError& error, Unread not_read) {
  const std::string line = "Skipping " + lossy_utf8(file.path) + ": " + fmt_core_error(error) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  if (not_read) not_read->push_back(lossy_utf8(file.path));
}

// Opens the file the walk found, if it is still that file with that length; else reports
// why not and answers -1.
int open_found(const FoundFile& file, std::uint64_t length, Unread not_read) {
  const int fd = reads::open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    report_skip(file, CoreError::io_errno(errno), not_read);
    return -1;
  }
  struct stat st{};
  if (reads::fstat(fd, &st) != 0) {
    report_skip(file, CoreError::io_errno(errno), not_read);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode) || st.st_dev != file.dev || st.st_ino != file.ino ||
      static_cast<std::uint64_t>(st.st_size) != length) {
    report_skip(file, CoreError::io(std::string(kChangedDetail)), not_read);
    ::close(fd);
    return -1;
  }
  return fd;
}

// The whole file's digest, or nothing (reported) when it cannot be read or its length changed.
std::optional<std::string> digest_of(const FoundFile& file, std::uint64_t length, Unread not_read) {
  const int fd = open_found(file, length, not_read);
  if (fd < 0) return std::nullopt;
  auto digest = hash_open_file(fd);
  ::close(fd);
  if (!digest) {
    report_skip(file, CoreError::io_errno(digest.error()), not_read);
    return std::nullopt;
  }
  if (digest->length != length) {
    report_skip(file, CoreError::io(std::string(kChangedDetail)), not_read);
    return std::nullopt;
  }
  return blake3_hex(digest->bytes);
}

// The files of one length that could be equal to another: for lengths above one read, those
// whose first kHashReadBytes equal another file's first bytes (the others cannot match).
std::vector<const FoundFile*> same_first_block(const std::vector<FoundFile>& files, std::uint64_t length,
                                               Unread not_read) {
  std::vector<const FoundFile*> all;
  for (const auto& f : files) all.push_back(&f);
  if (length <= kHashReadBytes) return all;

  std::vector<std::pair<const FoundFile*, Blake3Digest>> heads;
  std::unordered_map<std::string, int> count;
  for (const FoundFile* f : all) {
    const int fd = open_found(*f, length, not_read);
    if (fd < 0) continue;
    auto head = read_head(fd, kHashReadBytes);
    ::close(fd);
    if (!head) {
      report_skip(*f, CoreError::io_errno(head.error()), not_read);
      continue;
    }
    Blake3Digest key = blake3_of(*head);
    ++count[std::string(key.begin(), key.end())];
    heads.emplace_back(f, key);
  }
  std::vector<const FoundFile*> kept;
  for (const auto& [f, key] : heads)
    if (count[std::string(key.begin(), key.end())] > 1) kept.push_back(f);
  return kept;
}

// The group of `files` (two or more), with the sets of them that are one file.
DuplicateGroup make_group(std::uint64_t length, std::string hash, const std::vector<const FoundFile*>& files) {
  DuplicateGroup group{length, std::move(hash), {}};
  std::vector<std::pair<InodeKey, std::vector<std::string>>> by_file;
  for (const FoundFile* f : files) {
    group.paths.push_back(lossy_utf8(f->path));
    const InodeKey key{f->dev, f->ino};
    auto it = std::find_if(by_file.begin(), by_file.end(), [&](const auto& entry) { return entry.first == key; });
    if (it == by_file.end()) by_file.push_back({key, {group.paths.back()}});
    else it->second.push_back(group.paths.back());
  }
  for (auto& [key, paths] : by_file)
    if (paths.size() >= 2) group.hard_links.push_back(std::move(paths));
  return group;
}

// Every digest held by two files or more, paths in walk order.
void hash_length(const std::vector<FoundFile>& files, std::uint64_t length, std::vector<DuplicateGroup>& groups,
                 Unread not_read) {
  std::unordered_map<std::string, std::size_t> index;  // digest -> position in `found`
  std::vector<std::pair<std::string, std::vector<const FoundFile*>>> found;
  for (const FoundFile* f : same_first_block(files, length, not_read)) {
    auto digest = digest_of(*f, length, not_read);
    if (!digest) continue;
    auto [it, fresh] = index.try_emplace(*digest, found.size());
    if (fresh) found.push_back({*digest, {}});
    found[it->second].second.push_back(f);
  }
  for (auto& [digest, members] : found)
    if (members.size() >= 2) groups.push_back(make_group(length, std::move(digest), members));
}

// The walk's files of one length with repeats dropped (overlapping roots reach a file twice).
std::vector<FoundFile> without_repeats(std::vector<FoundFile> files) {
  std::unordered_set<std::string> seen;
  std::vector<FoundFile> out;
  for (auto& f : files)
    if (seen.insert(f.path).second) out.push_back(std::move(f));
  return out;
}

}  // namespace

void collect_files_by_size(const std::string& path, SizeMap& sizes, std::vector<std::string>* not_read) {
  struct stat st{};
  if (reads::lstat(path.c_str(), &st) != 0) {
    const int error = errno;
    return note_unread(not_read, path, error);
  }
  if (S_ISREG(st.st_mode)) return add_file(path, st, sizes);
  if (S_ISDIR(st.st_mode)) return walk(FolderLister::open(path, RootLink::Refuse), path, sizes, not_read);
  // A pipe, a socket or a device where a folder to search was named: nothing in it was seen.
  if (not_read) not_read->push_back(lossy_utf8(path));
}

CoreResult<std::vector<DuplicateGroup>> find_duplicates_worker(const std::vector<std::string>& roots,
                                                               std::uint64_t max_hash_bytes,
                                                               std::vector<std::string>* not_read) {
  auto home = home_dir();
  if (!home) return err(home.error());
  auto canonical_home = canonical_path(*home);

  SizeMap sizes;
  std::vector<std::string> unread;
  for (const auto& root : roots) {
    const std::string expanded = expand_user_path(root, *home);
    const std::string own(without_trailing_noise(expanded));
    struct stat st{};
    // The root's own entry: with a trailing "/" the system would look through a link.
    if (reads::lstat(own.c_str(), &st) != 0) {
      const int error = errno;
      note_unread(&unread, own, error);  // missing is no error
      continue;
    }
    // Links are never followed, a root's neither: what is behind it was not looked at.
    if (S_ISLNK(st.st_mode)) {
      unread.push_back(lossy_utf8(own));
      continue;
    }
    auto canonical = canonical_path(expanded);
    if (!canonical) {
      if (!is_no_such_file(own, ENOENT)) unread.push_back(lossy_utf8(own));  // vanished meanwhile: none
      continue;
    }
    if (!canonical_home || !path_is_inside(*canonical, *canonical_home))
      return err(CoreError::from_api(err_outside_home(lossy_utf8(expanded))));
    collect_files_by_size(*canonical, sizes, &unread);
  }
  auto groups = group_same_content(std::move(sizes), max_hash_bytes, &unread);
  if (not_read) *not_read = outermost_paths(std::move(unread));
  return groups;
}

std::vector<DuplicateGroup> group_same_content(SizeMap sizes, std::uint64_t max_hash_bytes,
                                               std::vector<std::string>* not_read) {
  std::vector<DuplicateGroup> groups;
  for (auto& [length, files] : sizes) {
    if (files.size() < 2) continue;
    std::vector<FoundFile> distinct = without_repeats(std::move(files));
    if (distinct.size() < 2) continue;
    if (length > max_hash_bytes) {
      std::vector<const FoundFile*> members;
      for (const auto& f : distinct) members.push_back(&f);
      groups.push_back(make_group(length, std::string(kSizeOnlyPrefix) + std::to_string(length), members));
    } else {
      hash_length(distinct, length, groups, not_read);
    }
  }
  return groups;
}

Json to_json(const DuplicateGroup& group) {
  Json out = Json::object();
  out["size_bytes"] = group.size_bytes;
  out["hash"] = group.hash;
  out["paths"] = group.paths;
  if (!group.hard_links.empty()) out["hard_links"] = group.hard_links;
  return out;
}

Json to_json(const std::vector<DuplicateGroup>& groups) {
  Json out = Json::array();
  for (const auto& group : groups) out.push_back(to_json(group));
  return out;
}

}  // namespace nimbra
