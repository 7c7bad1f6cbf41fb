#include "engine/core/removal.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>
#include <vector>

#include "engine/core/folder_lister.h"

namespace nimbra {
namespace {

// "dir/" would make the system follow a final link; the entry itself is what goes.
std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

struct Child {
  std::string name;
  bool folder;
};

// The space an entry frees when it goes: all of a folder or a link, a file's only with its
// last link.
std::uint64_t freed_with(const struct stat& st) {
  if (!S_ISDIR(st.st_mode) && st.st_nlink > 1) return 0;
  return static_cast<std::uint64_t>(st.st_blocks) * 512u;
}

// Unlinks `name` of `dir` and counts what that frees; the entry is read first, as it goes.
int unlink_counted(int dir, const char* name, int flags, RemovalTally* tally) {
  struct stat st{};
  const bool sized = tally && reads::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (::unlinkat(dir, name, flags) != 0) return errno == ENOENT ? 0 : errno;
  if (sized) tally->bytes += freed_with(st);
  return 0;
}

// One folder being emptied: the open folder and the children it held when it was listed.
struct Frame {
  FolderLister dir;
  std::vector<Child> children;
  std::size_t next = 0;
};

// Reads every child up front, so removals never disturb the listing, then frees the
// listing's buffer: a deep tree holds one open folder per level.
int list_children(Frame& frame) {
  while (const FolderEntry* e = frame.dir.next())
    frame.children.push_back({std::string(e->name), e->kind == EntryKind::Folder});
  if (int e = frame.dir.error()) return e;
  frame.dir.close_listing();
  return 0;
}

// Removes everything inside the open folder `root`, each entry relative to its open
// parent; a folder is entered without following a link.
int empty_folder(FolderLister root, RemovalTally* tally) {
  std::vector<Frame> stack;
  auto push = [&stack](FolderLister dir) -> int {
    Frame frame{std::move(dir), {}, 0};
    if (int e = list_children(frame)) return e;
    stack.push_back(std::move(frame));
    return 0;
  };
  if (int e = push(std::move(root))) return e;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.children.size()) {
      stack.pop_back();
      if (!stack.empty()) {
        Frame& parent = stack.back();
        const Child& done = parent.children[parent.next++];
        if (int e = unlink_counted(parent.dir.fd(), done.name.c_str(), AT_REMOVEDIR, tally)) return e;
      }
      continue;
    }
    const Child& child = top.children[top.next];
    if (child.folder) {
      FolderLister sub = top.dir.open_child(child.name.c_str());
      if (!sub) {
        if (sub.error() != ENOENT) return sub.error();
        ++top.next;
        continue;
      }
      // The child frame's removal advances this frame's index when it is done.
      if (int e = push(std::move(sub))) return e;
      continue;
    }
    if (int e = unlink_counted(top.dir.fd(), child.name.c_str(), 0, tally)) return e;
    ++top.next;
  }
  return 0;
}

}  // namespace

CoreResult<void> remove_path_permanently(const std::string& given) {
  const std::string path = without_trailing_separators(given);
  struct stat st;
  if (reads::lstat(path.c_str(), &st) != 0) return err(CoreError::io_errno(errno));
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0) return err(CoreError::io_errno(errno));
    return {};
  }
  FolderLister root = FolderLister::open(path);
  if (!root) return err(CoreError::io_errno(root.error()));
  if (int e = empty_folder(std::move(root), nullptr)) return err(CoreError::io_errno(e));
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return err(CoreError::io_errno(errno));
  return {};
}

CoreResult<void> remove_entry_permanently_at(int folder_fd, const std::string& name, RemovalTally* tally) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return err(CoreError::io_errno(EINVAL));
  struct stat st;
  if (reads::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return err(CoreError::io_errno(errno));
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(folder_fd, name.c_str(), 0) != 0) return err(CoreError::io_errno(errno));
    if (tally) tally->bytes += freed_with(st);
    return {};
  }
  FolderLister root = FolderLister::open_at(folder_fd, name.c_str());
  if (!root) return err(CoreError::io_errno(root.error()));
  if (int e = empty_folder(std::move(root), tally)) return err(CoreError::io_errno(e));
  if (int e = unlink_counted(folder_fd, name.c_str(), AT_REMOVEDIR, tally)) return err(CoreError::io_errno(e));
  return {};
}

RemovalMeasure measure_removal_at(int folder_fd, const std::string& name) {
  RemovalMeasure measure;
  struct stat st{};
  if (reads::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return measure;
  auto add = [&measure](const struct stat& s) {
    const auto bytes = static_cast<std::uint64_t>(s.st_blocks) * 512u;
    if (S_ISDIR(s.st_mode) || s.st_nlink <= 1) {
      measure.bytes += bytes;
      return;
    }
    auto& links = measure.linked[{static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino)}];
    links.inside += 1;
    links.total = s.st_nlink;
    links.bytes = bytes;
  };
  add(st);
  if (S_ISDIR(st.st_mode)) {
    // One open folder per level, as the removal itself walks: the child folders' names are
    // read up front and each is entered in turn.
    struct Level {
      FolderLister dir;
      std::vector<std::string> folders;
      std::size_t next = 0;
    };
    std::vector<Level> stack;
    auto enter = [&](FolderLister dir) {
      if (!dir) return;
      Level level{std::move(dir), {}, 0};
      while (const FolderEntry* e = level.dir.next()) {
        const struct stat* child = level.dir.stat();
        if (!child) continue;
        add(*child);
        if (S_ISDIR(child->st_mode)) level.folders.emplace_back(e->name);
      }
      level.dir.close_listing();
      stack.push_back(std::move(level));
    };
    enter(FolderLister::open_at(folder_fd, name.c_str()));
    while (!stack.empty()) {
      Level& top = stack.back();
      if (top.next == top.folders.size()) {
        stack.pop_back();
        continue;
      }
      FolderLister child = top.dir.open_child(top.folders[top.next++].c_str());
      enter(std::move(child));
    }
  }
  return measure;
}

std::vector<std::uint64_t> space_freed_together(const std::vector<RemovalMeasure>& measures) {
  std::vector<std::uint64_t> shares(measures.size());
  // Each file with several links: how many of them the entries hold, and the last entry
  // holding one.
  struct Seen {
    std::uint64_t inside = 0;
    std::uint64_t total = 0;
    std::uint64_t bytes = 0;
    std::size_t last = 0;
  };
  std::map<std::pair<std::uint64_t, std::uint64_t>, Seen> linked;
  for (std::size_t i = 0; i < measures.size(); ++i) {
    shares[i] = measures[i].bytes;
    for (const auto& [key, links] : measures[i].linked) {
      Seen& seen = linked[key];
      seen.inside += links.inside;
      seen.total = links.total;
      seen.bytes = links.bytes;
      seen.last = i;
    }
  }
  for (const auto& [key, seen] : linked)
    if (seen.inside >= seen.total) shares[seen.last] += seen.bytes;
  return shares;
}

std::uint64_t space_freed_by_removal_at(int folder_fd, const std::string& name) {
  return space_freed_together({measure_removal_at(folder_fd, name)}).front();
}

}  // namespace nimbra
