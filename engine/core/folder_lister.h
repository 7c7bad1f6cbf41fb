// The one way to list a folder: through an open descriptor, links never followed, each
// child's name and type, its metadata only when asked, and children opened relative to
// the folder already open, so what follows acts on the folder that was checked.
//
//   FolderLister dir = FolderLister::open(path);       // a final link is refused
//   while (const FolderEntry* e = dir.next())
//     if (e->kind == EntryKind::Folder) walk(dir.open_child(e->c_name()));
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbra {

enum class EntryKind : unsigned char { File, Folder, Link, Other, Unknown };

// One child of the folder being listed; valid until the next call of next().
struct FolderEntry {
  std::string_view name;  // raw bytes, never "." or ".."
  EntryKind kind = EntryKind::Unknown;
  const char* c_name() const { return name.data(); }  // NUL-terminated
};

// Whether opening a root by path may follow a link that is the path's last component.
enum class RootLink : unsigned char { Refuse, Follow };

class FolderLister {
 public:
  // Opens the folder at `path`; the folders on the way are resolved as given.
  static FolderLister open(const std::string& path, RootLink link = RootLink::Refuse);
  // Opens the child `name` of the open folder `folder_fd`; a link is never followed.
  static FolderLister open_at(int folder_fd, const char* name);

  FolderLister() = default;  // not open
  FolderLister(FolderLister&& other) noexcept;
  FolderLister& operator=(FolderLister&& other) noexcept;
  FolderLister(const FolderLister&) = delete;
  FolderLister& operator=(const FolderLister&) = delete;
  ~FolderLister();

  bool is_open() const { return fd_ >= 0; }
  explicit operator bool() const { return is_open(); }
  // The errno of a failed open, or of a listing that ended early (0 when it ran to its end).
  int error() const { return error_; }
  // The folder's descriptor, for acting relative to it (unlinkat, renameat, ...).
  int fd() const { return fd_; }

  // The next child, or nullptr when the listing is done (or failed: see error()). The type
  // comes from the listing; only when the file system leaves it open is the entry's own
  // metadata read.
  const FolderEntry* next();
  // The current entry's own metadata (a link is described, not followed), read relative
  // to the open folder only when asked; nullptr with errno set when it cannot be read.
  const struct stat* stat();
  // A child of this folder, opened relative to it.
  FolderLister open_child(const char* name) const { return open_at(fd_, name); }

  // Ends the listing but keeps the folder open: frees the listing's buffer, for callers
  // that hold many folders at once.
  void close_listing();

 private:
  explicit FolderLister(int fd, int error);
  void close();

  // A listing a test cuts short: the entries it still gives, then its error.
  struct CutListing {
    std::vector<std::pair<std::string, EntryKind>> entries;
    std::size_t next = 0;
    int error = 0;
  };
  void cut_short(int error);

  int fd_ = -1;
  int error_ = 0;
  DIR* dir_ = nullptr;  // made on the first next(), owns fd_ until closed
  bool done_ = false;
  bool have_stat_ = false;  // st_ describes the current entry
  FolderEntry entry_;
  struct stat st_{};
  std::unique_ptr<CutListing> cut_;
};

}  // namespace nimbra
