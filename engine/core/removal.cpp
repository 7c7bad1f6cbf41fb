#include "engine/core/removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// Unlinks `name` of `dir` and counts it; the size is read first, as it goes with the entry.
int unlink_counted(int dir, const char* name, int flags, RemovalTally* tally) {
  struct stat st{};
  const bool sized = tally && ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (::unlinkat(dir, name, flags) != 0) return errno == ENOENT ? 0 : errno;
  if (tally) {
    tally->entries += 1;
    if (sized) tally->bytes += static_cast<std::uint64_t>(st.st_blocks) * 512u;
  }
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
  if (::lstat(path.c_str(), &st) != 0) return err(CoreError::io_errno(errno));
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
  if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return err(CoreError::io_errno(errno));
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(folder_fd, name.c_str(), 0) != 0) return err(CoreError::io_errno(errno));
    if (tally) {
      tally->entries += 1;
      tally->bytes += static_cast<std::uint64_t>(st.st_blocks) * 512u;
    }
    return {};
  }
  FolderLister root = FolderLister::open_at(folder_fd, name.c_str());
  if (!root) return err(CoreError::io_errno(root.error()));
  if (int e = empty_folder(std::move(root), tally)) return err(CoreError::io_errno(e));
  if (int e = unlink_counted(folder_fd, name.c_str(), AT_REMOVEDIR, tally)) return err(CoreError::io_errno(e));
  return {};
}

}  // namespace nimbra
