#include "engine/trash/held_move.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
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
  if (reads::stat(join_path(*dir, kTrashHistoryFile).c_str(), &st) != 0) {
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
  if (error == ELOOP || (error == ENOTDIR && reads::fstatat(parent, part, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)))
    return fail(HeldMoveFault::link, "a folder on the way is a symbolic link");
  return system_failure(error);
}

// What a walk does with a folder missing on the way: fails, makes it, or stops there (the
// walk a restore would make, looked at without making anything).
enum class MissingFolder { fail, make, ends_walk };

// The folder holding the last of `parts`, opened from `root` one folder at a time without
// following links (nor `root` itself when it must be no link). With MissingFolder::make,
// folders missing on the way are made first; with MissingFolder::ends_walk, the first
// missing one answers no folder (-1) and no failure.
Result<Fd, HeldMoveError> open_held_parent(const std::string& root, const std::vector<std::string>& parts,
                                           MissingFolder missing, RootLink root_link = RootLink::Follow) {
  const int no_follow = root_link == RootLink::Refuse ? O_NOFOLLOW : 0;
  Fd parent(reads::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | no_follow));
  if (parent.get() < 0) {
    const int error = errno;
    if (no_follow && (error == ELOOP || error == ENOTDIR)) {
      struct stat st{};
      if (error == ELOOP || (reads::lstat(root.c_str(), &st) == 0 && S_ISLNK(st.st_mode)))
        return err(fail(HeldMoveFault::link, "a folder on the way is a symbolic link"));
    }
    return err(system_failure(error));
  }
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const char* part = parts[i].c_str();
    if (missing == MissingFolder::make && ::mkdirat(parent.get(), part, 0777) != 0 && errno != EEXIST)
      return err(system_failure(errno));
    Fd next(reads::openat(parent.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      if (missing == MissingFolder::ends_walk && errno == ENOENT) return Fd();
      return err(step_failure(parent.get(), part, errno));
    }
    parent = std::move(next);
  }
  return parent;
}

}  // namespace

namespace {

// One move checked and named, waiting for its note and its rename.
struct PreparedMove {
  std::shared_ptr<Fd> parent;
  std::shared_ptr<Fd> trash;
  std::string trash_path;
  std::string name;
  struct stat st{};
};

// The folders a batch holds, each opened once: parents by path, and the Trash of each.
struct HeldFolders {
  struct Held {
    std::shared_ptr<Fd> parent;
    std::shared_ptr<Fd> trash;
    std::string trash_path;
    int trash_error = 0;
  };
  std::map<std::string, Held, std::less<>> by_parent;
};

Result<PreparedMove, HeldMoveError> prepare_move(const std::string& root, const std::string& path,
                                                 const HeldMoveOptions& options, HeldFolders* folders) {
  if (!is_valid_utf8(path)) return err(fail(HeldMoveFault::system, "path is not valid UTF-8"));
  auto parts = components_below(root, path);
  if (!parts) return err(fail(HeldMoveFault::not_inside, "not inside " + lossy_utf8(root)));
  // A parent is held once per batch for each folder it was walked down from: the walk from
  // another root checked other folders on the way.
  std::string parent_key = root;
  parent_key.push_back('\0');
  parent_key.append(std::string_view(path).substr(0, path.size() - parts->back().size()));
  HeldFolders::Held* cached = nullptr;
  HeldFolders::Held fresh;
  if (folders) {
    auto it = folders->by_parent.find(parent_key);
    if (it != folders->by_parent.end()) cached = &it->second;
  }
  if (!cached) {
    auto held = open_held_parent(root, *parts, MissingFolder::fail);
    if (!held) return err(std::move(held).error());
    fresh.parent = std::make_shared<Fd>(std::move(*held));
    cached = folders ? &folders->by_parent.emplace(std::move(parent_key), std::move(fresh)).first->second : &fresh;
  }
  PreparedMove move;
  move.parent = cached->parent;
  const int parent = move.parent->get();

  if (options.parent) {
    struct stat folder{};
    if (reads::fstat(parent, &folder) != 0) return err(system_failure(errno));
    if (identity_of(folder) != *options.parent)
      return err(fail(HeldMoveFault::refused, std::string(kChangedSinceChecked)));
  }
  move.name = parts->back();
  if (reads::fstatat(parent, move.name.c_str(), &move.st, AT_SYMLINK_NOFOLLOW) != 0) return err(system_failure(errno));
  if (S_ISLNK(move.st.st_mode) && !options.allow_link) return err(fail(HeldMoveFault::link, "is a symbolic link"));
  if (options.check)
    if (auto refusal = options.check(move.st)) return err(fail(HeldMoveFault::refused, std::move(*refusal)));

  if (!cached->trash && cached->trash_error == 0) {
    platform::TrashFolder trash = platform::open_trash_folder(parent);
    if (trash.fd < 0) {
      cached->trash_error = trash.error;
    } else {
      cached->trash = std::make_shared<Fd>(trash.fd);
      cached->trash_path = std::move(trash.path);
    }
  }
  if (!cached->trash) {
    const int error = cached->trash_error;
    if (!folders) cached->trash_error = 0;
    return err(system_failure(error));
  }
  move.trash = cached->trash;
  move.trash_path = cached->trash_path;
  return move;
}

// A free name in the Trash for the prepared move that no unrestored history entry points
// at and that `picked` (names given to moves not made yet) does not hold.
std::optional<std::string> free_trash_name(const PreparedMove& move, const std::set<std::string>& reserved,
                                           const std::set<std::string>* picked) {
  constexpr int kMaxAttempts = 10000;
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    std::string candidate = candidate_name(move.name, attempt);
    if (reserved.count(candidate)) continue;
    if (picked && picked->count(move.trash_path + "/" + candidate)) continue;
    struct stat taken{};
    if (reads::fstatat(move.trash->get(), candidate.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
    return candidate;
  }
  return std::nullopt;
}

// The rename looked the entry up by name again: whether what arrived as `placed` in `folder`
// is the entry checked. When it is not (put in its place between the check and the rename),
// it goes back where it came from, under its name or a free one beside it.
bool arrived_as_checked(int folder, const std::string& placed, const struct stat& checked, int from_folder,
                        const std::string& name) {
  struct stat arrived{};
  if (reads::fstatat(folder, placed.c_str(), &arrived, AT_SYMLINK_NOFOLLOW) == 0 && identity_of(arrived) == identity_of(checked))
    return true;
  for (int attempt = 1; attempt <= 100; ++attempt)
    if (platform::rename_no_replace_at(folder, placed, from_folder, candidate_name(name, attempt)) != EEXIST) break;
  return false;
}

JournalMove journal_line(const std::string& path, const std::string& trashed, const struct stat& st,
                         const std::optional<std::string>& part_of) {
  return {path, trashed, identity_of(st).dev, identity_of(st).ino, part_of};
}

}  // namespace

Result<std::string, HeldMoveError> move_checked_to_trash(const std::string& root, const std::string& path,
                                                         const HeldMoveOptions& options) {
  auto prepared = prepare_move(root, path, options, nullptr);
  if (!prepared) return err(std::move(prepared).error());
  const PreparedMove& move = *prepared;
  const std::set<std::string>& reserved = reserved_trash_names();
  for (int round = 0; round < 10000; ++round) {
    auto candidate = free_trash_name(move, reserved, nullptr);
    if (!candidate) break;
    std::string trashed = move.trash_path + "/" + *candidate;
    // On disk before the rename, so a kill right after it leaves the move restorable.
    if (!journal_trash_move(path, trashed, move.st, options.part_of))
      return err(fail(HeldMoveFault::refused, std::string(kNotJournaled)));
    int rc = platform::rename_no_replace_at(move.parent->get(), move.name, move.trash->get(), *candidate);
    if (rc == EEXIST) continue;  // taken meanwhile: another name
    if (rc != 0) return err(system_failure(rc));  // EXDEV: another volume; never copied
    if (!arrived_as_checked(move.trash->get(), *candidate, move.st, move.parent->get(), move.name))
      return err(fail(HeldMoveFault::refused, std::string(kChangedSinceChecked)));
    note_trash_move(
        TrashedEntry{path, trashed, false, identity_of(move.st).dev, identity_of(move.st).ino, options.part_of});
    return trashed;
  }
  return err(system_failure(EEXIST));
}

namespace {
// How long a batch gathers checked moves: the first move's check stays this close to its rename.
std::atomic<long long> g_batch_time_ms{50};
}  // namespace

void set_trash_batch_time_for_tests(std::optional<std::chrono::milliseconds> span) {
  g_batch_time_ms.store(span ? span->count() : 50, std::memory_order_relaxed);
}

std::vector<Result<std::string, HeldMoveError>> move_checked_to_trash_all(const std::string& root,
                                                                          const std::vector<CheckedMove>& moves) {
  constexpr std::size_t kBatchMoves = 256;
  const auto kBatchTime = std::chrono::milliseconds(g_batch_time_ms.load(std::memory_order_relaxed));
  std::vector<Result<std::string, HeldMoveError>> results;
  results.reserve(moves.size());
  const std::set<std::string>& reserved = reserved_trash_names();
  auto root_of = [&root](const CheckedMove& move) -> const std::string& { return move.root.empty() ? root : move.root; };
  std::size_t next = 0;
  while (next < moves.size()) {
    // Checked and named first, up to a batch.
    HeldFolders folders;
    std::set<std::string> picked;
    struct Pending {
      std::size_t index;
      PreparedMove move;
      std::string candidate;
      std::string trashed;
    };
    std::vector<Pending> pending;
    std::vector<JournalMove> lines;
    const std::size_t first = next;
    const auto started = std::chrono::steady_clock::now();
    for (; next < moves.size() && pending.size() < kBatchMoves; ++next) {
      if (next > first && std::chrono::steady_clock::now() - started > kBatchTime) break;
      results.emplace_back(err(fail(HeldMoveFault::system, {})));
      auto prepared = prepare_move(root_of(moves[next]), moves[next].path, moves[next].options, &folders);
      if (!prepared) {
        results.back() = err(std::move(prepared).error());
        continue;
      }
      auto candidate = free_trash_name(*prepared, reserved, &picked);
      if (!candidate) {
        results.back() = err(system_failure(EEXIST));
        continue;
      }
      std::string trashed = prepared->trash_path + "/" + *candidate;
      picked.insert(trashed);
      lines.push_back(journal_line(moves[next].path, trashed, prepared->st, moves[next].options.part_of));
      pending.push_back({next, std::move(*prepared), std::move(*candidate), std::move(trashed)});
    }
    // Their notes on disk together, then the renames.
    if (!journal_trash_moves(lines)) {
      for (const auto& p : pending) results[p.index] = err(fail(HeldMoveFault::refused, std::string(kNotJournaled)));
      continue;
    }
    for (auto& p : pending) {
      int rc = platform::rename_no_replace_at(p.move.parent->get(), p.move.name, p.move.trash->get(), p.candidate);
      if (rc == EEXIST) {
        results[p.index] = move_checked_to_trash(root_of(moves[p.index]), moves[p.index].path, moves[p.index].options);
      } else if (rc != 0) {
        results[p.index] = err(system_failure(rc));
      } else if (!arrived_as_checked(p.move.trash->get(), p.candidate, p.move.st, p.move.parent->get(), p.move.name)) {
        results[p.index] = err(fail(HeldMoveFault::refused, std::string(kChangedSinceChecked)));
      } else {
        note_trash_move(TrashedEntry{moves[p.index].path, p.trashed, false, identity_of(p.move.st).dev,
                                     identity_of(p.move.st).ino, moves[p.index].options.part_of});
        results[p.index] = std::move(p.trashed);
      }
    }
  }
  return results;
}

FailureReason failure_reason_of(const HeldMoveError& error) {
  return error.fault == HeldMoveFault::system ? failure_reason_of_errno(error.error) : failure_reason_of_text(error.text);
}

ItemIdentity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

Result<FolderLister, HeldMoveError> open_trash_parent(const std::string& home, const std::string& trashed) {
  if (!is_in_trash(home, trashed)) return err(fail(HeldMoveFault::not_inside, "not in a Trash"));
  // Walked from the home folder (as given) or from the volume (itself no link), with the
  // folders below written plainly, so a repeated separator or a "." changes nothing.
  std::string root = home;
  RootLink root_link = RootLink::Follow;
  if (auto volume = volume_trash_of(trashed, trash_user_id(home))) {
    root = std::move(*volume);
    root_link = RootLink::Refuse;
  }
  const auto parts = path_components(trashed);
  const std::size_t below = path_components(root).size();
  std::string folder = std::string(without_trailing_noise(root));
  for (std::size_t i = below; i + 1 < parts.size(); ++i) folder = join_path(folder, parts[i]);
  return open_checked_folder(root, folder, root_link);
}

Result<void, HeldMoveError> move_back_held(int from_folder, const std::string& name, const std::string& root,
                                           const std::string& path, const MoveBackOptions& options) {
  auto parts = components_below(root, path);
  if (!parts) return err(fail(HeldMoveFault::not_inside, "not inside " + lossy_utf8(root)));
  auto held = open_held_parent(root, *parts, MissingFolder::make, options.root_link);
  if (!held) return err(std::move(held).error());
  const std::string& placed = parts->back();
  if (int rc = platform::rename_no_replace_at(from_folder, name, held->get(), placed); rc != 0)
    return err(system_failure(rc));
  if (!options.item) return {};
  // The name was looked up again by the rename: what arrived is checked in the folder held,
  // and anything but the item checked goes back where it came from.
  struct stat arrived{};
  if (reads::fstatat(held->get(), placed.c_str(), &arrived, AT_SYMLINK_NOFOLLOW) == 0 &&
      identity_of(arrived) == *options.item)
    return {};
  for (int attempt = 1; attempt <= 100; ++attempt) {
    int rc = platform::rename_no_replace_at(held->get(), placed, from_folder, candidate_name(name, attempt));
    if (rc != EEXIST) break;
  }
  return err(fail(HeldMoveFault::refused, std::string(kChangedSinceChecked)));
}

Result<void, HeldMoveError> reach_way_back(const std::string& root, const std::string& path,
                                           RootLink root_link) {
  auto parts = components_below(root, path);
  if (!parts) return err(fail(HeldMoveFault::not_inside, "not inside " + lossy_utf8(root)));
  auto held = open_held_parent(root, *parts, MissingFolder::ends_walk, root_link);
  if (!held) return err(std::move(held).error());
  return {};
}

std::optional<std::string> below_canonical_home(std::string_view home, std::string_view canonical_home,
                                                std::string_view path) {
  for (std::string_view base : {canonical_home, home}) {
    while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    if (base.empty() || path.size() <= base.size() + 1 || path.substr(0, base.size()) != base ||
        path[base.size()] != '/')
      continue;
    return join_path(canonical_home, path.substr(base.size() + 1));
  }
  return std::nullopt;
}

Result<FolderLister, HeldMoveError> open_checked_folder(const std::string& root, const std::string& folder,
                                                        RootLink root_link) {
  auto parts = components_below(root, folder);
  if (!parts) return err(fail(HeldMoveFault::not_inside, "not inside " + lossy_utf8(root)));
  auto parent = open_held_parent(root, *parts, MissingFolder::fail, root_link);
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
