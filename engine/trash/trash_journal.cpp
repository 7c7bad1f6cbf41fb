#include "engine/trash/trash_journal.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <set>

#include "engine/core/app_data.h"
#include "engine/core/atomic_file.h"
#include "engine/core/clock.h"
#include "engine/core/folder_lister.h"
#include "engine/core/json.h"
#include "engine/core/paths.h"

namespace nimbra {

struct JournalState {
  std::string source;
  std::string dir;
  std::string file;
  int fd = -1;
  bool broken = false;  // a note failed: the file may end in half a line
};

namespace {

thread_local JournalState* t_journal = nullptr;
thread_local std::uint64_t t_flushes = 0;

// A journal holds one line per move; 200,000 moves of long paths stay far below this.
constexpr std::size_t kMaxJournalBytes = 256u << 20;

void append_number(std::string& out, std::uint64_t n) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

// Created and headed under the history's lock, so a fold never meets a journal that its
// writer has not locked yet.
bool open_journal(JournalState& state) {
  auto dir = app_data_dir();
  if (!dir) return false;
  LockedFile history(join_path(*dir, kTrashHistoryFile));
  static std::atomic<std::uint64_t> counter{0};
  std::string file = std::string(kTrashJournalPrefix) + std::to_string(::getpid()) + "-" +
                     std::to_string(now_millis()) + "-" + std::to_string(++counter);
  const int folder = open_state_folder(*dir);
  if (folder < 0) return false;
  int fd = reads::openat(folder, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    ::close(folder);
    return false;
  }
  if (::flock(fd, LOCK_EX) != 0 || !write_all(fd, journal_header_line(state.source)) || ::fsync(fd) != 0) {
    ::unlinkat(folder, file.c_str(), 0);
    ::close(fd);
    ::close(folder);
    return false;
  }
  ::fsync(folder);
  ::close(folder);
  state.dir = std::move(*dir);
  state.file = std::move(file);
  state.fd = fd;
  return true;
}

std::optional<std::string> read_capped(int fd) {
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = reads::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    if (text.size() + static_cast<std::size_t>(n) > kMaxJournalBytes) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<JournalMove> read_move(const Json& line) {
  if (!line.is_object()) return std::nullopt;
  auto original = line.find("original"), trashed = line.find("trashed"), dev = line.find("dev"),
       ino = line.find("ino");
  if (original == line.end() || !original->is_string() || trashed == line.end() || !trashed->is_string() ||
      dev == line.end() || !json_is_u64(*dev) || ino == line.end() || !json_is_u64(*ino))
    return std::nullopt;
  JournalMove move{original->get<std::string>(), trashed->get<std::string>(), dev->get<std::uint64_t>(),
                   ino->get<std::uint64_t>()};
  if (auto part_of = line.find("part_of"); part_of != line.end()) {
    if (!part_of->is_string()) return std::nullopt;
    move.part_of = part_of->get<std::string>();
  }
  return move;
}

}  // namespace

std::string journal_header_line(std::string_view source) {
  std::string out = "{\"source\":";
  append_json_string(out, source);
  out += "}\n";
  return out;
}

std::string journal_move_line(const JournalMove& move) {
  std::string out = "{\"original\":";
  append_json_string(out, move.original);
  out += ",\"trashed\":";
  append_json_string(out, move.trashed);
  out += ",\"dev\":";
  append_number(out, move.dev);
  out += ",\"ino\":";
  append_number(out, move.ino);
  if (move.part_of) {
    out += ",\"part_of\":";
    append_json_string(out, *move.part_of);
  }
  out += "}\n";
  return out;
}

std::optional<TrashJournal> read_trash_journal(std::string_view text) {
  TrashJournal journal;
  bool first = true;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    auto value = parse_json(line);
    if (first) {
      first = false;
      if (!value || !value->is_object()) return std::nullopt;
      auto source = value->find("source");
      if (source == value->end() || !source->is_string()) return std::nullopt;
      journal.source = source->get<std::string>();
      continue;
    }
    if (!value) continue;  // cut by a kill while it was written: that move never started
    if (auto move = read_move(*value)) journal.moves.push_back(std::move(*move));
  }
  if (first) return std::nullopt;
  return journal;
}

bool journal_trash_move(const std::string& original, const std::string& trashed, const struct stat& item,
                        const std::optional<std::string>& part_of) {
  JournalState* state = t_journal;
  if (!state) return true;
  if (state->broken) return false;
  if (state->fd < 0 && !open_journal(*state)) {
    state->broken = true;
    return false;
  }
  JournalMove move{original, trashed, static_cast<std::uint64_t>(item.st_dev), static_cast<std::uint64_t>(item.st_ino),
                   part_of};
  // On disk before the rename: a kill or a power loss right after it still finds the note.
  ++t_flushes;
  if (!write_all(state->fd, journal_move_line(move)) || ::fdatasync(state->fd) != 0) {
    state->broken = true;
    return false;
  }
  return true;
}

bool journal_trash_moves(const std::vector<JournalMove>& moves) {
  JournalState* state = t_journal;
  if (!state || moves.empty()) return true;
  if (state->broken) return false;
  if (state->fd < 0 && !open_journal(*state)) {
    state->broken = true;
    return false;
  }
  std::string lines;
  for (const auto& move : moves) lines += journal_move_line(move);
  // All on disk before the first of their renames.
  ++t_flushes;
  if (!write_all(state->fd, lines) || ::fdatasync(state->fd) != 0) {
    state->broken = true;
    return false;
  }
  return true;
}

std::uint64_t trash_journal_flushes() { return t_flushes; }

TrashJournalScope::TrashJournalScope(std::string_view source)
    : previous_(t_journal), state_(new JournalState{std::string(source), {}, {}, -1, false}) {
  t_journal = state_;
}

TrashJournalScope::~TrashJournalScope() {
  if (state_->fd >= 0) ::close(state_->fd);  // the lock goes with it; the file waits for a fold
  t_journal = previous_;
  delete state_;
}

void TrashJournalScope::discard() {
  if (state_->fd < 0) return;
  remove_trash_journal(state_->dir, state_->file);
  ::close(state_->fd);
  state_->fd = -1;
}

JournalBounds journal_bounds() {
  auto home = home_dir();
  return home ? restore_bounds(*home) : JournalBounds{};
}

namespace {
// A line as a move would have written it: from a place the item can go back to, into a
// Trash of this user on the same volume.
bool within_bounds(const JournalMove& move, const JournalBounds& bounds) {
  return may_restore_to(bounds, move.trashed, move.original);
}
}  // namespace

std::vector<LeftJournal> left_trash_journals(const std::string& dir, const std::vector<TrashSession>& sessions,
                                             const JournalBounds& bounds) {
  std::vector<LeftJournal> left;
  const int held = open_state_folder(dir);
  if (held < 0) return left;
  FolderLister folder = FolderLister::open_at(held, ".");
  ::close(held);
  if (!folder) return left;
  std::vector<std::string> names;
  while (const FolderEntry* entry = folder.next()) {
    std::string_view name = entry->name;
    if (name.starts_with(kTrashJournalPrefix) && name.find('.') == std::string_view::npos) names.emplace_back(name);
  }
  if (names.empty()) return left;

  std::set<std::string> recorded;  // Trash places that unrestored entries point at
  for (const auto& session : sessions)
    for (const auto& entry : session.entries)
      if (!entry.restored && entry.trashed) recorded.insert(*entry.trashed);

  for (const std::string& name : names) {
    // A link, a folder or a pipe under a journal's name was never written by a move.
    struct stat own{};
    if (reads::fstatat(folder.fd(), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(own.st_mode)) {
      (void)set_aside_damaged_file(join_path(dir, name));
      continue;
    }
    int fd = reads::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st{};
    // Locked: its action still runs (in this process or another).
    if (reads::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    auto text = read_capped(fd);
    ::close(fd);
    auto journal = text ? read_trash_journal(*text) : std::nullopt;
    if (!journal) {
      (void)set_aside_damaged_file(join_path(dir, name));
      continue;
    }
    LeftJournal found{name, std::move(journal->source), {}};
    for (auto& move : journal->moves) {
      if (!within_bounds(move, bounds)) continue;  // no move of ours goes there: forged or damaged
      struct stat at{};
      if (reads::lstat(move.trashed.c_str(), &at) != 0 || static_cast<std::uint64_t>(at.st_dev) != move.dev ||
          static_cast<std::uint64_t>(at.st_ino) != move.ino)
        continue;  // never moved (killed before the rename, or the name was taken), or gone since
      if (!recorded.insert(move.trashed).second) continue;  // recorded before the journal went
      found.entries.push_back(
          TrashedEntry{std::move(move.original), std::move(move.trashed), false, move.dev, move.ino, std::move(move.part_of)});
    }
    left.push_back(std::move(found));
  }
  return left;
}

void remove_trash_journal(const std::string& dir, const std::string& file) {
  const int folder = open_state_folder(dir);
  if (folder < 0) return;
  ::unlinkat(folder, file.c_str(), 0);
  ::close(folder);
}

}  // namespace nimbra
