/*
 * Lists a folder through a descriptor opened without following links. open or open_at makes the
 * descriptor; the first next() wraps it in a DIR stream, and each next() skips "." and "..", takes
 * the type from the listing and reads metadata only when that type is unknown or stat() is asked.
 * When reads::fault_at reports an error for list_more, the rest is read ahead into a buffer that
 * is handed out before the error. close_listing trades the DIR for a duplicate descriptor so the
 * folder stays usable for relative calls.
 */
#include "engine/core/folder_lister.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace nimbra {
namespace {

// O_NOFOLLOW: a folder swapped for a link between listing and opening is not entered.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Only the first bytes are compared, so ".hidden" and "..x" are kept.
bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISLNK(mode)) return EntryKind::Link;
  return EntryKind::Other;
}

// Without d_type every entry is Unknown, which makes next() fall back to fstatat for each child;
// DT_FIFO and other types become Other.
EntryKind kind_of_type(unsigned char type) {
#ifdef _DIRENT_HAVE_D_TYPE
  switch (type) {
    case DT_DIR: return EntryKind::Folder;
    case DT_REG: return EntryKind::File;
    case DT_LNK: return EntryKind::Link;
    case DT_UNKNOWN: return EntryKind::Unknown;
    default: return EntryKind::Other;
  }
#else
  (void)type;
  return EntryKind::Unknown;
#endif
}

}  // namespace

FolderLister::FolderLister(int fd, int error) : fd_(fd), error_(error) {}

FolderLister FolderLister::open(const std::string& path, RootLink link) {
  // Follow clears only O_NOFOLLOW; O_DIRECTORY stays, so a link to a file still fails with
  // ENOTDIR.
  const int flags = link == RootLink::Follow ? kFolderFlags & ~O_NOFOLLOW : kFolderFlags;
  const int fd = reads::open(path.c_str(), flags);
  // errno is read right after the failed open; a failed lister keeps fd_ at -1, so next() returns
  // nullptr at once.
  return fd < 0 ? FolderLister(-1, errno) : FolderLister(fd, 0);
}

FolderLister FolderLister::open_at(int folder_fd, const char* name) {
  // A child is never opened through a link, whatever RootLink its root was opened with.
  const int fd = reads::openat(folder_fd, name, kFolderFlags);
  return fd < 0 ? FolderLister(-1, errno) : FolderLister(fd, 0);
}

// Members start at their defaults (fd_ -1, no DIR), so the close() inside the assignment has
// nothing to release.
FolderLister::FolderLister(FolderLister&& other) noexcept { *this = std::move(other); }

FolderLister& FolderLister::operator=(FolderLister&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::exchange(other.error_, 0);
    dir_ = std::exchange(other.dir_, nullptr);
    done_ = std::exchange(other.done_, false);
    have_stat_ = std::exchange(other.have_stat_, false);
    // entry_.name may point into the DIR's buffer or into cut_'s strings; both move across without
    // copying, so the copied view stays valid.
    cut_ = std::move(other.cut_);
    entry_ = other.entry_;
    st_ = other.st_;
  }
  return *this;
}

FolderLister::~FolderLister() { close(); }

void FolderLister::close() {
  if (dir_)
    ::closedir(dir_);  // closes fd_ too
  else if (fd_ >= 0)
    ::close(fd_);
  dir_ = nullptr;
  fd_ = -1;
}

const FolderEntry* FolderLister::next() {
  // Any earlier stat described the previous entry, so it is dropped first.
  have_stat_ = false;
  if (done_ || fd_ < 0) return nullptr;
  if (!dir_) {
    // A nonzero value from reads::fault_at ends the listing with that error before any entry is
    // given.
    if (const int e = reads::fault_at(reads::Read::list, fd_)) {
      error_ = e;
      done_ = true;
      return nullptr;
    }
    // Made only now: a folder opened just to reach a child costs no listing buffer.
    dir_ = ::fdopendir(fd_);
    if (!dir_) {
      error_ = errno;
      done_ = true;
      return nullptr;
    }
    // This error does not stop the listing yet: cut_short reads the rest ahead, and the error
    // comes after the entries it keeps.
    if (const int e = reads::fault_at(reads::Read::list_more, fd_)) cut_short(e);
  }
  if (cut_) {
    if (cut_->next == cut_->entries.size()) {
      error_ = cut_->error;
      done_ = true;
      return nullptr;
    }
    const auto& [name, kind] = cut_->entries[cut_->next++];
    entry_.name = name;
    entry_.kind = kind;
  } else {
    // readdir returns null both at the end and on failure; clearing errno first tells them apart,
    // so a clean end leaves error_ at 0.
    errno = 0;
    const struct dirent* e = nullptr;
    while ((e = ::readdir(dir_)) && is_dot_or_dotdot(e->d_name)) {
    }
    if (!e) {
      error_ = errno;
      done_ = true;
      return nullptr;
    }
    entry_.name = e->d_name;
    entry_.kind = kind_of_type(e->d_type);
  }
  // Only an Unknown type costs an fstatat; if that fails the entry is still given as Unknown, and
  // a successful stat stays cached for stat().
  if (entry_.kind == EntryKind::Unknown && stat()) entry_.kind = kind_of_mode(st_.st_mode);
  return &entry_;
}

// A listing cut short (a disk failing midway) gives what it gave before the failure, and
// never its last entry.
void FolderLister::cut_short(int error) {
  cut_ = std::make_unique<CutListing>();
  cut_->error = error;
  errno = 0;
  while (const struct dirent* e = ::readdir(dir_))
    if (!is_dot_or_dotdot(e->d_name)) cut_->entries.emplace_back(e->d_name, kind_of_type(e->d_type));
  if (errno != 0) cut_->error = errno;
  // reads::entries_before_cut sets how many entries are kept; in the tests three or two entries
  // keep one, and one or none keep zero.
  cut_->entries.resize(reads::entries_before_cut(cut_->entries.size()));
}

const struct stat* FolderLister::stat() {
  if (have_stat_) return &st_;
  // Before the first next() or after the end there is no current entry, so EBADF is reported.
  if (fd_ < 0 || !dir_ || done_) {
    errno = EBADF;
    return nullptr;
  }
  // On failure have_stat_ stays false and errno is fstatat's, so a later call tries again.
  if (reads::fstatat(fd_, entry_.c_name(), &st_, AT_SYMLINK_NOFOLLOW) != 0) return nullptr;
  have_stat_ = true;
  return &st_;
}

void FolderLister::close_listing() {
  if (!dir_) {
    done_ = true;
    return;
  }
  // The duplicate survives closedir, which closes the original descriptor; F_DUPFD_CLOEXEC keeps
  // close-on-exec, as the first open had.
  const int keep = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (keep < 0) return;  // the listing stays: the folder must not be lost
  ::closedir(dir_);
  dir_ = nullptr;
  fd_ = keep;
  done_ = true;
  // With dir_ null and done_ set, next() returns nullptr and stat() fails with EBADF from here on.
  have_stat_ = false;
}

}  // namespace nimbra
