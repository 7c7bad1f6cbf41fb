/*
 * Reads a tar update archive, plain or gzip-compressed, straight from memory with libarchive, and
 * goes over it twice. list_archive reads only the headers. plan_unpack is pure: it checks those
 * headers against one top-level folder, the archive's own symbolic links and its hard links, and
 * makes a plan of paths relative to that folder. unpack_archive reopens the same bytes and pairs
 * the n-th header with the plan's n-th entry, writing each under the caller's folder. Because of
 * that pairing, the plan must come from the same bytes that are unpacked.
 */
#include "host/commands/updater_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace nimbra::host {
namespace {

using Parts = std::vector<std::string>;

// The deleters free each libarchive handle on every early return of the functions below.
struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
using ReadArchive = std::unique_ptr<archive, ReadDeleter>;

// libarchive may have no message for a failure, so a fixed reason stands in for a null one.
std::string read_error(archive* a) {
  const char* why = archive_error_string(a);
  return "the update archive cannot be read: " + std::string(why ? why : "damaged archive");
}

// tar in any of its dialects, plain or gzip; no filter that runs an outside program.
Result<ReadArchive, std::string> open_archive(std::string_view bytes) {
  // Only the gzip filter and the tar format are turned on, so any other compression or format is
  // refused, either here or when the first header is read.
  ReadArchive a(archive_read_new());
  if (!a) return err(std::string("out of memory"));
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return err(read_error(a.get()));
  return a;
}

// The hard link name is checked before the file type, so an entry that names a link target is
// never planned as a plain file.
EntryKind kind_of(archive_entry* e) {
  if (archive_entry_hardlink(e)) return EntryKind::hardlink;
  switch (archive_entry_filetype(e)) {
    case AE_IFREG: return EntryKind::file;
    case AE_IFDIR: return EntryKind::directory;
    case AE_IFLNK: return EntryKind::symlink;
    default: return EntryKind::other;
  }
}

std::string escape_text(std::string_view path) {
  return "the update archive has an entry outside the application folder: " + std::string(path);
}

// Components of a stored path; nothing for an absolute path or one with "..".
std::optional<Parts> split_relative(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::nullopt;
  Parts parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Joins the parts in [from, to). join(parts, 0, depth) gives the path of an ancestor, and that
// string is the key used in the plan's link maps.
std::string join(const Parts& parts, std::size_t from = 0, std::size_t to = std::string::npos) {
  std::string out;
  for (std::size_t i = from; i < parts.size() && i < to; ++i) {
    if (!out.empty()) out += '/';
    out += parts[i];
  }
  return out;
}

// `steps` is shared through every recursive call, so this caps the total number of links followed
// for one target. A loop such as x -> y, y -> x/z then ends as a refusal instead of running
// forever.
constexpr int kMaxLinkSteps = 40;

// Follows `target` from the folder `base` through the archive's own links, as the system
// would once it is unpacked; nothing when it climbs above the bundle folder or loops.
std::optional<Parts> resolve(Parts base, std::string_view target, const std::map<std::string, std::string>& links,
                             int& steps) {
  // `base` is a copy and is changed freely. An empty or absolute target is refused outright.
  if (target.empty() || target.front() == '/') return std::nullopt;
  std::size_t start = 0;
  while (start <= target.size()) {
    std::size_t slash = target.find('/', start);
    std::string_view part =
        target.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") {
      // A ".." taken from the bundle folder itself, where `base` is empty, would climb above it.
      // Reaching the bundle folder, as "../.." does from Contents/Resources, is still allowed.
      if (base.empty()) return std::nullopt;
      base.pop_back();
    } else if (!part.empty() && part != ".") {
      base.emplace_back(part);
      // Each component just added is looked up among the archive's symbolic links, so a path is
      // judged the way the system would walk it once unpacked.
      auto link = links.find(join(base));
      if (link != links.end()) {
        if (++steps > kMaxLinkSteps) return std::nullopt;
        // A link's target is read from the folder that holds the link. The link's own name is
        // therefore removed before its target is followed, and the result replaces the path so
        // far.
        base.pop_back();
        auto followed = resolve(base, link->second, links, steps);
        if (!followed) return std::nullopt;
        base = std::move(*followed);
      }
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return base;
}

}  // namespace

// Only headers are read; archive_read_next_header skips the data of each entry. Warnings are
// tolerated, while ARCHIVE_FAILED and ARCHIVE_FATAL end the listing.
Result<std::vector<ArchiveEntry>, std::string> list_archive(std::string_view bytes) {
  auto a = open_archive(bytes);
  if (!a) return err(a.error());
  std::vector<ArchiveEntry> entries;
  archive_entry* e = nullptr;
  while (true) {
    int rc = archive_read_next_header(a->get(), &e);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return err(read_error(a->get()));
    const char* path = archive_entry_pathname(e);
    if (!path) return err(std::string("the update archive has an entry without a readable name"));
    ArchiveEntry entry;
    entry.path = path;
    entry.kind = kind_of(e);
    entry.mode = static_cast<unsigned>(archive_entry_perm(e));
    // A hard link keeps its stored path, top folder included. A symlink with no readable target
    // gets "", which plan_unpack later refuses as a link that leaves the bundle.
    if (entry.kind == EntryKind::hardlink) entry.link = archive_entry_hardlink(e);
    if (entry.kind == EntryKind::symlink) {
      const char* target = archive_entry_symlink(e);
      entry.link = target ? target : "";
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

Result<UnpackPlan, std::string> plan_unpack(const std::vector<ArchiveEntry>& entries) {
  UnpackPlan plan;
  std::vector<Parts> inside;  // each entry's components below the top folder
  bool have_top = false;

  // The first entry with any component fixes plan.top, and every later path must start with it.
  // The root "./" maps to no parts and fixes nothing.
  auto below_top = [&](std::string_view stored) -> Result<Parts, std::string> {
    auto parts = split_relative(stored);
    if (!parts) return err(escape_text(stored));
    if (parts->empty()) return Parts{};  // "./": the archive's root
    if (!have_top) {
      plan.top = (*parts)[0];
      have_top = true;
    } else if ((*parts)[0] != plan.top) {
      return err(std::string("the update archive must hold the application bundle as its only top-level folder"));
    }
    return Parts(parts->begin() + 1, parts->end());
  };

  std::map<std::string, EntryKind> seen;
  std::map<std::string, std::string> links;
  for (const ArchiveEntry& entry : entries) {
    auto parts = below_top(entry.path);
    if (!parts) return err(parts.error());
    std::string rel = join(*parts);
    if (entry.kind == EntryKind::other) return err("the update archive holds a special file: " + entry.path);
    if (rel.empty()) {
      if (entry.kind != EntryKind::directory)
        return err(std::string("the update archive's top-level item is not a folder"));
      // Only an entry whose whole path is the top folder sets top_mode; "./" has no components and
      // leaves it alone. If the top folder is given twice, the later mode wins.
      if (split_relative(entry.path)->size() == 1) plan.top_mode = entry.mode;
    } else {
      // The root is never recorded in `seen`. A repeated path is allowed only when both entries
      // are folders; a folder followed by a file of the same name is refused.
      auto [it, fresh] = seen.emplace(rel, entry.kind);
      if (!fresh && !(it->second == EntryKind::directory && entry.kind == EntryKind::directory))
        return err("the update archive holds " + entry.path + " twice");
    }
    PlannedEntry planned{rel, entry.kind, {}};
    if (entry.kind == EntryKind::symlink) {
      planned.link = entry.link;
      links.emplace(rel, entry.link);
    } else if (entry.kind == EntryKind::hardlink) {
      // The target goes through below_top, so it must name the same top folder. It must also be a
      // regular file listed earlier, so a link to a later file, to another hard link or to itself
      // is refused.
      auto target = below_top(entry.link);
      if (!target) return err(escape_text(entry.path + " => " + entry.link));
      planned.link = join(*target);
      auto earlier = seen.find(planned.link);
      if (planned.link.empty() || earlier == seen.end() || earlier->second != EntryKind::file || planned.link == rel)
        return err("the update archive has a hard link to a file it does not hold before it: " + entry.path);
    }
    // `inside` runs in step with plan.entries, so index i means the same entry in both.
    inside.push_back(std::move(*parts));
    plan.entries.push_back(std::move(planned));
  }
  if (!have_top) return err(std::string("the update archive is empty"));

  // Nothing may be written through a link, and every link must land inside.
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    const Parts& parts = inside[i];
    // Only proper ancestors are checked. A link is allowed to be its own path, but nothing may be
    // stored through it.
    for (std::size_t depth = 1; depth < parts.size(); ++depth) {
      std::string ancestor = join(parts, 0, depth);
      if (links.count(ancestor))
        return err("the update archive has an entry below the symbolic link " + plan.top + "/" + ancestor);
    }
    const PlannedEntry& entry = plan.entries[i];
    if (entry.kind == EntryKind::hardlink) {
      auto target = split_relative(entry.link);
      for (std::size_t depth = 1; target && depth < target->size(); ++depth)
        if (links.count(join(*target, 0, depth)))
          return err("the update archive has an entry below the symbolic link " + plan.top + "/" + join(*target, 0, depth));
    }
    if (entry.kind == EntryKind::symlink) {
      int steps = 0;
      // A symlink's rel is never empty, because an empty rel must be a folder, so dropping its
      // last part is safe. Every target is resolved from the link's own folder: for a/b -> ".."
      // and a/c -> "b/..", c's target passes through b to the bundle folder and then climbs above
      // it.
      Parts folder(parts.begin(), parts.end() - 1);
      if (!resolve(folder, entry.link, links, steps))
        return err(escape_text(plan.top + "/" + entry.path + " -> " + entry.link));
    }
  }
  return plan;
}

// Disk writes refuse paths through symlinks and "..", and never overwrite an existing file, which
// is why `folder` must be empty.
Result<void, std::string> unpack_archive(std::string_view bytes, const UnpackPlan& plan, const std::string& folder) {
  auto a = open_archive(bytes);
  if (!a) return err(a.error());
  std::unique_ptr<archive, WriteDeleter> disk(archive_write_disk_new());
  if (!disk) return err(std::string("out of memory"));
  archive_write_disk_set_options(disk.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                 ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                 ARCHIVE_EXTRACT_NO_OVERWRITE);
  auto write_error = [&](std::string_view path) {
    const char* why = archive_error_string(disk.get());
    return "cannot unpack " + std::string(path) + ": " + std::string(why ? why : "write failed");
  };

  archive_entry* e = nullptr;
  std::size_t index = 0;
  while (true) {
    int rc = archive_read_next_header(a->get(), &e);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return err(read_error(a->get()));
    // Too many headers here, or too few at the end, means the bytes differ from those that were
    // planned.
    if (index >= plan.entries.size()) return err(std::string("the update archive changed while it was unpacked"));
    const PlannedEntry& planned = plan.entries[index++];
    // Root entries are skipped because `folder` already exists.
    if (planned.path.empty()) continue;  // the bundle folder itself: `folder`
    // Stored names are never used for writing. Each path, and each hard link target, is rebuilt
    // from the checked plan under `folder`.
    archive_entry_set_pathname(e, (folder + "/" + planned.path).c_str());
    if (planned.kind == EntryKind::hardlink) archive_entry_set_hardlink(e, (folder + "/" + planned.link).c_str());
    if (archive_write_header(disk.get(), e) < ARCHIVE_WARN) return err(write_error(planned.path));
    // Only regular files with a size carry data. Blocks are written at their own offsets.
    if (archive_entry_size(e) > 0 && planned.kind == EntryKind::file) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      while (true) {
        int r = archive_read_data_block(a->get(), &block, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) return err(read_error(a->get()));
        if (archive_write_data_block(disk.get(), block, size, offset) < ARCHIVE_WARN)
          return err(write_error(planned.path));
      }
    }
    if (archive_write_finish_entry(disk.get()) < ARCHIVE_WARN) return err(write_error(planned.path));
  }
  if (index != plan.entries.size()) return err(std::string("the update archive changed while it was unpacked"));
  // Closing the disk writer can still fail, so its result is checked as well; a folder's own mode,
  // such as 0700, is only set when the writer is closed.
  if (archive_write_close(disk.get()) != ARCHIVE_OK) return err(write_error(folder));
  return {};
}

}  // namespace nimbra::host
