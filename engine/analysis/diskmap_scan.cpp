#include "engine/analysis/diskmap_scan.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/text.h"
#include "platform/file_flags.h"

namespace nimbra {
namespace {

struct Subfolder {
  std::string name;  // raw bytes, for the path
  std::uint64_t bytes;
};

// Which entries of one folder the whitelist removes: all of them when the folder itself
// is excluded, else those whose name completes an excluded path.
struct FolderExclusion {
  bool all = false;
  std::vector<std::string_view> names;

  bool excludes(std::string_view name) const {
    return all || std::find(names.begin(), names.end(), name) != names.end();
  }
};

FolderExclusion exclusion_for(const std::string& folder, const DiskScanContext& ctx) {
  FolderExclusion out;
  if (ctx.excluded.empty() || !path_is_inside(folder, ctx.home)) return out;
  auto comps = path_components(folder);
  std::vector<std::string> rel(comps.begin() + static_cast<std::ptrdiff_t>(path_components(ctx.home).size()),
                               comps.end());
  if (disk_map_rel_excluded(rel, ctx.excluded)) {
    out.all = true;
    return out;
  }
  for (const auto& e : ctx.excluded) {
    if (e.size() == rel.size() + 1 && std::equal(rel.begin(), rel.end(), e.begin())) out.names.push_back(e.back());
  }
  return out;
}

void note_current(DiskMapJob& job, const std::string& path) {
  // Never wait: the progress thread may be copying the text.
  std::unique_lock lock(job.current_mutex, std::try_to_lock);
  if (lock.owns_lock()) job.current.assign(path);
}

DiskScanNode folder_node(std::string name, std::uint64_t own, bool denied) {
  DiskScanNode n;
  n.name = std::move(name);
  n.size = n.own = own;
  n.is_dir = true;
  n.denied = denied;
  return n;
}

bool by_size_desc(const DiskScanNode& a, const DiskScanNode& b) { return a.size > b.size; }

}  // namespace

bool disk_map_job_stopped(const DiskMapJob& job) {
  return job.cancelled.load(std::memory_order_relaxed) || std::chrono::steady_clock::now() >= job.deadline;
}

bool disk_map_skips_name(std::string_view name) { return name == ".Trash" || name.starts_with("._"); }

DiskEntryRole classify_disk_entry(const DiskEntryMeta& meta, dev_t root_device) {
  if (meta.is_dir) {
    if (meta.device != root_device || (meta.flags & kDatalessFlag) != 0) return DiskEntryRole::Skip;
    return DiskEntryRole::Subfolder;
  }
  if (meta.is_symlink || meta.bytes < kDiskMapSmallFileBytes) return DiskEntryRole::Folded;
  return DiskEntryRole::FileChild;
}

std::vector<std::vector<std::string>> split_excluded(const std::vector<std::string>& excluded_rel_paths) {
  std::vector<std::vector<std::string>> out;
  out.reserve(excluded_rel_paths.size());
  for (const auto& p : excluded_rel_paths) out.push_back(path_components(p));
  return out;
}

bool disk_map_rel_excluded(const std::vector<std::string>& rel,
                           const std::vector<std::vector<std::string>>& excluded) {
  for (const auto& e : excluded) {
    if (e.size() <= rel.size() && std::equal(e.begin(), e.end(), rel.begin())) return true;
  }
  return false;
}

CoreResult<DiskMapRoots> resolve_disk_map_root(const std::string& home, const std::string& root_text) {
  std::string expanded = expand_user_path(root_text, home);
  auto root = canonical_path(expanded);
  if (!root) return err(CoreError::io(expanded + ": " + root.error().text));
  auto canonical_home = canonical_path(home);
  if (!canonical_home) return err(canonical_home.error());
  if (!path_is_inside(*root, *canonical_home)) return err(CoreError::from_api(err_outside_home(root_text)));
  return DiskMapRoots{std::move(*root), std::move(*canonical_home)};
}

namespace {

// One folder's listing: its own bytes with everything folded, the subfolders to walk and
// the kept file children.
struct Listing {
  std::uint64_t own = 0;
  bool denied = false;
  bool entries_unread = false;  // an entry of the listing could not be looked at
  std::vector<Subfolder> subfolders;
  std::vector<DiskScanNode> files;
};

// Reads a folder's whole listing and closes it before anything below is walked, so a
// walk holds at most one open folder per thread however deep the tree.
Listing list_folder(const std::string& path, std::uint64_t own, const DiskScanContext& ctx) {
  DiskMapJob& job = ctx.job;
  Listing out;
  out.own = own;
  if (disk_map_job_stopped(job)) return out;
  note_current(job, path);

  FolderLister dir = FolderLister::open(path);
  if (!dir) {
    job.unreadable.fetch_add(1, std::memory_order_relaxed);
    out.denied = true;
    return out;
  }

  const FolderExclusion exclusion = exclusion_for(path, ctx);
  // Counted per folder rather than per entry: one shared write per listing.
  std::uint64_t scanned = 0, unreadable = 0;
  while (const FolderEntry* e = dir.next()) {
    const std::string_view entry = e->name;
    ++scanned;
    if (disk_map_skips_name(entry) || exclusion.excludes(entry)) continue;
    const struct stat* st = dir.stat();
    if (!st) {
      ++unreadable;
      continue;
    }
    const DiskEntryMeta meta{S_ISDIR(st->st_mode), S_ISLNK(st->st_mode),
                             static_cast<std::uint64_t>(st->st_blocks) * 512, st->st_dev, platform::file_flags(*st)};
    switch (classify_disk_entry(meta, ctx.root_device)) {
      case DiskEntryRole::Skip:
        break;
      case DiskEntryRole::Subfolder:
        out.subfolders.push_back({std::string(entry), meta.bytes});
        break;
      case DiskEntryRole::Folded:
        out.own += meta.bytes;
        break;
      case DiskEntryRole::FileChild: {
        DiskScanNode file;
        file.name = lossy_utf8(entry);
        file.size = file.own = meta.bytes;
        out.files.push_back(std::move(file));
        break;
      }
    }
  }
  if (dir.error() != 0) ++unreadable;
  if (scanned) job.scanned.fetch_add(scanned, std::memory_order_relaxed);
  if (unreadable) job.unreadable.fetch_add(unreadable, std::memory_order_relaxed);
  out.entries_unread = unreadable > 0;

  if (out.files.size() > kDiskMapFileChildren) {
    std::nth_element(out.files.begin(), out.files.begin() + kDiskMapFileChildren - 1, out.files.end(), by_size_desc);
    for (auto it = out.files.begin() + kDiskMapFileChildren; it != out.files.end(); ++it) out.own += it->size;
    out.files.resize(kDiskMapFileChildren);
  }
  return out;
}

// The folder node from its listing and its walked subfolders (in listing order).
DiskScanNode finish_folder(std::string name, Listing& listing, std::vector<DiskScanNode> children) {
  DiskScanNode node = folder_node(std::move(name), listing.own, listing.denied);
  for (auto& f : listing.files) children.push_back(std::move(f));
  std::erase_if(children, [](const DiskScanNode& c) { return c.size == 0 && !c.denied; });
  std::sort(children.begin(), children.end(), by_size_desc);
  children.shrink_to_fit();
  node.unread_within = listing.entries_unread;
  for (const auto& c : children) {
    node.size += c.size;
    node.unread_within = node.unread_within || c.denied || c.unread_within;
  }
  node.children = std::move(children);
  return node;
}

// Below this many nested folders on one thread the walk goes on with an explicit stack:
// pool threads have small stacks and a path may be thousands of folders deep.
constexpr int kNativeDepth = 96;
thread_local int t_depth = 0;

// A subtree walked on this thread alone, without recursion.
DiskScanNode scan_flat(const std::string& path, std::string name, std::uint64_t own, const DiskScanContext& ctx) {
  struct Frame {
    std::string path;
    std::string name;
    Listing listing;
    std::vector<DiskScanNode> walked;
  };
  std::vector<Frame> stack;
  stack.push_back({path, std::move(name), list_folder(path, own, ctx), {}});
  for (;;) {
    Frame& top = stack.back();
    const std::size_t next = top.walked.size();
    if (next < top.listing.subfolders.size()) {
      const Subfolder& sub = top.listing.subfolders[next];
      std::string sub_path = join_path(top.path, sub.name);
      Listing listing = list_folder(sub_path, sub.bytes, ctx);
      stack.push_back({std::move(sub_path), lossy_utf8(sub.name), std::move(listing), {}});
      continue;
    }
    DiskScanNode node = finish_folder(std::move(top.name), top.listing, std::move(top.walked));
    stack.pop_back();
    if (stack.empty()) return node;
    stack.back().walked.push_back(std::move(node));
  }
}

}  // namespace

DiskScanNode scan_disk_tree(const std::string& path, std::string name, std::uint64_t own,
                            const DiskScanContext& ctx) {
  if (t_depth >= kNativeDepth) return scan_flat(path, std::move(name), own, ctx);
  struct DepthGuard {
    DepthGuard() { ++t_depth; }
    ~DepthGuard() { --t_depth; }
  } depth;

  Listing listing = list_folder(path, own, ctx);
  const auto& subfolders = listing.subfolders;
  std::vector<DiskScanNode> children(subfolders.size());
  auto scan_one = [&](std::size_t i) {
    children[i] = scan_disk_tree(join_path(path, subfolders[i].name), lossy_utf8(subfolders[i].name),
                                 subfolders[i].bytes, ctx);
  };
  if (subfolders.size() == 1) {
    scan_one(0);
  } else if (!subfolders.empty()) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, subfolders.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t i = r.begin(); i != r.end(); ++i) scan_one(i);
                      });
  }
  listing.subfolders = {};
  return finish_folder(std::move(name), listing, std::move(children));
}

CoreResult<DiskScanNode> scan_disk_root(const std::string& canonical_root, const std::string& home,
                                        const std::vector<std::string>& excluded_rel_paths, DiskMapJob& job) {
  struct stat st;
  if (reads::lstat(canonical_root.c_str(), &st) != 0) return err(CoreError::io_errno(errno));
  const std::uint64_t bytes = static_cast<std::uint64_t>(st.st_blocks) * 512;
  std::string name = lossy_utf8(file_name(canonical_root));
  // Anything but a folder (a file, a pipe, a socket, a device) is one node of the blocks it
  // holds, measured from its metadata alone: nothing is opened, so a pipe never holds the walk.
  if (!S_ISDIR(st.st_mode)) {
    DiskScanNode file;
    file.name = std::move(name);
    file.size = file.own = bytes;
    return file;
  }
  const DiskScanContext ctx{home, split_excluded(excluded_rel_paths), job, st.st_dev};
  return scan_disk_tree(canonical_root, std::move(name), bytes, ctx);
}

}  // namespace nimbra
