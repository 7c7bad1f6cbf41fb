#include "engine/trash/held_move.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/app_data.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/text.h"
#include "engine/trash/history.h"
#include "engine/trash/trash.h"
#include "engine/trash/trash_journal.h"
#include "platform/rename.h"
#include "platform/trash.h"

namespace nimbra {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

HeldMoveError fail(HeldMoveFault fault, std::string text) { return {fault, std::move(text)}; }
HeldMoveError system_failure(int errnum) {
  return {HeldMoveFault::system, trash_refusal_text(errnum), errnum};
}

// "name", then "name 2.ext", "name 3.ext", ... as Finder names clashing items. A name too
// long to take the number loses the end of its stem (whole characters), never its extension
// (unless the extension alone leaves no room).
std::string candidate_name(const std::string& name, int attempt) {
  if (attempt == 1) return name;
  constexpr std::size_t kNameMax = 255;  // bytes, on every file system the Trash lives on
  const std::string suffix = " " + std::to_string(attempt);
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name.size() - dot + suffix.size() >= kNameMax) dot = name.size();
  std::string_view stem = std::string_view(name).substr(0, dot);
  const std::string_view extension = std::string_view(name).substr(dot);
  const std::size_t room = kNameMax - suffix.size() - extension.size();
  if (stem.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem = stem.substr(0, cut);
  }
  return std::string(stem) + suffix + std::string(extension);
}

// Names in a Trash folder that unrestored history entries still point at: an emptied
// Trash frees them, but handing one out again would let an old undo put back a new file.
// Kept per thread and read again only when the history file changes.
struct ReservedNames {
  bool loaded = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  std::set<std::string> names;
};

const std::set<std::string>& reserved_trash_names() {
  thread_local ReservedNames cache;
  auto dir = app_data_dir();
  if (!dir) {
    cache = {};
    return cache.names;
  }
  struct stat st{};
  if (::stat(join_path(*dir, kTrashHistoryFile).c_str(), &st) != 0) {
    cache = {};
    return cache.names;
  }
  if (cache.loaded && cache.dev == st.st_dev && cache.ino == st.st_ino && cache.size == st.st_size &&
      cache.mtime.tv_sec == st.st_mtim.tv_sec && cache.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return cache.names;
  cache = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, {}};
  // Any folder called ".Trash" or below ".Trashes" counts: naming one too many only costs a
  // " 2" suffix, naming one too few costs a wrong restore.
  for (const auto& session : load_trash_history(*dir).sessions)
    for (const auto& entry : session.entries)
      if (!entry.restored && entry.trashed) cache.names.insert(std::string(file_name(*entry.trashed)));
  return cache.names;
}

// The components below `root`, or nothing when `path` is not strictly and plainly inside.
std::optional<std::vector<std::string>> components_below(std::string_view root, std::string_view path) {
  while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  if (root.empty() || root.front() != '/' || path.size() <= root.size() + 1) return std::nullopt;
  if (root != "/" && (path.substr(0, root.size()) != root || path[root.size()] != '/')) return std::nullopt;
  std::string_view rest = path.substr(root == "/" ? 1 : root.size() + 1);
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    std::size_t slash = rest.find('/', start);
    std::string_view part = rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Why the folder `part` of the open folder `parent` could not be opened without following a link.
HeldMoveError step_failure(int parent, const char* part, int error) {
  // A link opened with O_NOFOLLOW|O_DIRECTORY answers ELOOP or ENOTDIR, as the system likes.
  struct stat st{};
  if (error == ELOOP || (error == ENOTDIR && ::fstatat(parent, part, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)))
    return fail(HeldMoveFault::link, "a folder on the way is a symbolic link");
  return system_failure(error);
}

// The folder holding the last of `parts`, opened from `root` one folder at a time without
// following links; with `make_missing`, folders missing on the way are made first.
Result<Fd, HeldMoveError> open_held_parent(const std::string& root, const std::vector<std::string>& parts,
                                           bool make_missing) {
  Fd parent(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0) return err(system_failure(errno));
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const char* part = parts[i].c_str();
    if (make_missing && ::mkdirat(parent.get(), part, 0777) != 0 && errno != EEXIST)
      return err(system_failure(errno));
    Fd next(::openat(parent.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return err(step_failure(parent.get(), part, errno));
    parent = std::move(next);
  }
  return parent;
}

}  // namespace

Result<std::string, HeldMoveError> move_checked_to_trash(const std::string& root, const std::string& path,
                                                         const HeldMoveOptions& options) {
  if (!is_valid_utf8(path)) return err(fail(HeldMoveFault::system, "path is not valid UTF-8"));
  auto parts = components_below(root, path);
  if (!parts) return err(fail(HeldMoveFault::not_inside, "not inside " + lossy_utf8(root)));
  auto held = open_held_parent(root, *parts, false);
  if (!held) return err(std::move(held).error());
  Fd parent = std::move(*held);

  const std::string& name = parts->back();
  struct stat st{};
  if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return err(system_failure(errno));
  if (S_ISLNK(st.st_mode) && !options.allow_link)
    return err(fail(HeldMoveFault::link, "is a symbolic link"));
  if (options.check)
    if (auto refusal = options.check(st)) return err(fail(HeldMoveFault::refused, std::move(*refusal)));

  platform::TrashFolder trash = platform::open_trash_folder(parent.get());
  if (trash.fd < 0) return err(system_failure(trash.error));
  Fd trash_fd(trash.fd);
  const std::set<std::string>& reserved = reserved_trash_names();

  constexpr int kMaxAttempts = 10000;
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    std::string candidate = candidate_name(name, attempt);
    if (reserved.count(candidate)) continue;
    struct stat taken{};
    if (::fstatat(trash_fd.get(), candidate.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
    std::string trashed = trash.path + "/" + candidate;
    // On disk before the rename, so a kill right after it leaves the move restorable.
    if (!journal_trash_move(path, trashed, st)) return err(fail(HeldMoveFault::refused, std::string(kNotJournaled)));
    int rc = platform::rename_no_replace_at(parent.get(), name, trash_fd.get(), candidate);
    if (rc == EEXIST) continue;
    if (rc != 0) return err(system_failure(rc));  // EXDEV: another volume; never copied
    note_trash_move(TrashedEntry{path, trashed, false});
    return trashed;
  }
  return err(system_failure(EEXIST));
}

Result<void, HeldMoveError> move_back_held(const std::string& root, const std::string& from, const std::string& path) {
  auto parts = components_below(root, path);
  if (!parts) return err(fail(HeldMoveFault::not_inside, "not inside " + lossy_utf8(root)));
  auto held = open_held_parent(root, *parts, true);
  if (!held) return err(std::move(held).error());
  if (int rc = platform::rename_no_replace_at(AT_FDCWD, from, held->get(), parts->back()); rc != 0)
    return err(system_failure(rc));
  return {};
}

Result<FolderLister, HeldMoveError> open_checked_folder(const std::string& root, const std::string& folder) {
  auto parts = components_below(root, folder);
  if (!parts) return err(fail(HeldMoveFault::not_inside, "not inside " + lossy_utf8(root)));
  auto parent = open_held_parent(root, *parts, false);
  if (!parent) return err(std::move(parent).error());
  FolderLister held = FolderLister::open_at(parent->get(), parts->back().c_str());
  if (!held) return err(step_failure(parent->get(), parts->back().c_str(), held.error()));
  return held;
}

std::function<std::optional<std::string>(const struct stat&)> only_entry_checked(const struct stat& checked,
                                                                               std::string_view detail) {
  return [dev = checked.st_dev, ino = checked.st_ino,
          detail = std::string(detail)](const struct stat& held) -> std::optional<std::string> {
    if (held.st_dev != dev || held.st_ino != ino) return detail;
    return std::nullopt;
  };
}

}  // namespace nimbra
