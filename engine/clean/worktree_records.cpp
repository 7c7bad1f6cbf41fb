#include "engine/clean/worktree_records.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "engine/core/clock.h"
#include "engine/core/error.h"
#include "engine/core/outside_file.h"
#include "engine/core/paths.h"
#include "engine/core/text.h"
#include "platform/system_info.h"

namespace nimbra {
namespace {

// git writes one line; anything this long is no path of a worktree.
constexpr std::uint64_t kGitdirLimit = 1u << 16;

// The words of worktree_lock_text around the process and the time.
constexpr std::string_view kLockHead = "travado pelo Nimbra Pro (processo ";
constexpr std::string_view kLockStart = ", início ";
constexpr std::string_view kLockAt = ") em ";
constexpr std::string_view kLockTail =
    " UTC durante uma poda do git, para que ela não apague este registro; sai quando o git termina\n";
// Far longer than any text worktree_lock_text writes.
constexpr std::uint64_t kLockTextLimit = 1024;

// The decimal digits at the front of `text`, taken off it.
std::optional<std::string_view> take_digits(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  if (n == 0 || n > 20) return std::nullopt;
  std::string_view digits = text.substr(0, n);
  text.remove_prefix(n);
  return digits;
}

bool take(std::string_view& text, std::string_view word) {
  if (!text.starts_with(word)) return false;
  text.remove_prefix(word.size());
  return true;
}

RecordReading not_examined(std::string name, std::string why, ReasonKind kind = ReasonKind::not_read) {
  return RecordReading{std::move(name), RecordReading::State::not_examined, std::move(why), kind};
}

// The record `name` of the open "worktrees" folder, by what it names: git's ".git" file of
// the worktree (its "gitdir"), which git's prune looks for.
RecordReading read_record(int worktrees, const std::string& name) {
  struct stat st{};
  if (reads::fstatat(worktrees, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return not_examined(name, CoreError::os_error_text(errno), reason_kind_of_errno(errno));
  if (!S_ISDIR(st.st_mode)) return not_examined(name, "não é uma pasta", ReasonKind::not_a_folder);
  FolderLister record = FolderLister::open_at(worktrees, name.c_str());
  if (!record) return not_examined(name, CoreError::os_error_text(record.error()), reason_kind_of_errno(record.error()));
  // git passes a locked record by, whatever its folder.
  if (reads::fstatat(record.fd(), "locked", &st, AT_SYMLINK_NOFOLLOW) == 0)
    return RecordReading{name, RecordReading::State::locked, {}, ReasonKind::not_read};
  if (errno != ENOENT) return not_examined(name, "locked: " + CoreError::os_error_text(errno), reason_kind_of_errno(errno));
  auto text = read_outside_file_at(record.fd(), "gitdir", kGitdirLimit, FinalLink::Refuse);
  if (!text) return not_examined(name, "gitdir: " + CoreError::os_error_text(text.error()), reason_kind_of_errno(text.error()));
  const std::string dot_git(trim(*text));
  if (dot_git.empty() || dot_git.front() != '/' || dot_git.find('\0') != std::string::npos)
    return not_examined(name, "gitdir não nomeia a pasta do worktree");
  if (reads::lstat(dot_git.c_str(), &st) == 0) return RecordReading{name, RecordReading::State::there, {}, ReasonKind::not_read};
  if (auto why = why_not_gone(dot_git, errno)) return not_examined(name, std::move(why->first), why->second);
  return RecordReading{name, RecordReading::State::gone, {}, ReasonKind::not_read};
}

}  // namespace

std::string worktree_lock_text(std::uint32_t pid, const std::string& start, std::int64_t unix_secs) {
  const std::time_t t = static_cast<std::time_t>(unix_secs);
  std::tm utc{};
  char when[32] = "0000-00-00 00:00:00";
  if (::gmtime_r(&t, &utc))
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", (utc.tm_year + 1900) % 10000, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  std::string out(kLockHead);
  out += std::to_string(pid);
  if (!start.empty()) out += std::string(kLockStart) + start;
  out += std::string(kLockAt) + when + std::string(kLockTail);
  return out;
}

std::optional<LockMark> read_worktree_lock_text(std::string_view text) {
  if (!take(text, kLockHead)) return std::nullopt;
  auto pid = take_digits(text);
  if (!pid) return std::nullopt;
  auto number = parse_u64(*pid);
  if (!number || *number == 0 || *number > UINT32_MAX) return std::nullopt;
  LockMark mark{static_cast<std::uint32_t>(*number), {}};
  if (take(text, kLockStart)) {
    auto start = take_digits(text);
    if (!start) return std::nullopt;
    mark.start = std::string(*start);
  }
  if (!take(text, kLockAt)) return std::nullopt;
  // "YYYY-MM-DD HH:MM:SS"
  constexpr std::string_view kShape = "0000-00-00 00:00:00";
  if (text.size() < kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i)
    if (kShape[i] == '0' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != kShape[i]) return std::nullopt;
  text.remove_prefix(kShape.size());
  if (text != kLockTail) return std::nullopt;
  return mark;
}

void clear_leftover_locks(int git_dir) {
  FolderLister worktrees = FolderLister::open_at(git_dir, "worktrees");
  if (!worktrees) return;
  std::vector<std::string> names;
  while (const FolderEntry* e = worktrees.next())
    if (e->kind == EntryKind::Folder || e->kind == EntryKind::Unknown) names.emplace_back(e->name);
  const auto own = static_cast<std::uint32_t>(::getpid());
  for (const auto& name : names) {
    FolderLister record = FolderLister::open_at(worktrees.fd(), name.c_str());
    if (!record) continue;
    struct stat before{};
    if (reads::fstatat(record.fd(), "locked", &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode)) continue;
    auto text = read_outside_file_at(record.fd(), "locked", kLockTextLimit, FinalLink::Refuse);
    if (!text) continue;
    auto mark = read_worktree_lock_text(*text);
    // This process's own belong to a git run under way.
    if (!mark || mark->pid == own) continue;
    auto runs = platform::process_runs(mark->pid, mark->start);
    if (!runs || *runs) continue;
    // Only the file read: one put in its place meanwhile is someone else's.
    struct stat now{};
    if (reads::fstatat(record.fd(), "locked", &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != before.st_dev ||
        now.st_ino != before.st_ino || now.st_size != before.st_size ||
        now.st_mtim.tv_sec != before.st_mtim.tv_sec || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
      continue;
    ::unlinkat(record.fd(), "locked", 0);
  }
}

std::optional<std::pair<std::string, ReasonKind>> why_not_gone(const std::string& path, int error) {
  const std::string shown = lossy_utf8(path);
  if (error != ENOENT && error != ENOTDIR)
    return std::pair{"não foi possível ler " + shown + ": " + CoreError::os_error_text(error), reason_kind_of_errno(error)};
  if (!is_no_such_file(path, error))
    return std::pair{"um link no caminho de " + shown + " não leva a lugar nenhum (um disco não conectado?)",
                     ReasonKind::not_read};
  if (beneath_unmounted_volume(path))
    return std::pair{"o volume de " + shown + " não está montado (um disco não conectado?)", ReasonKind::not_read};
  return std::nullopt;
}

Result<std::vector<RecordReading>, std::string> read_worktree_records(int git_dir) {
  std::vector<RecordReading> out;
  clear_leftover_locks(git_dir);
  FolderLister worktrees = FolderLister::open_at(git_dir, "worktrees");
  if (!worktrees) {
    if (worktrees.error() == ENOENT) return out;
    return err("worktrees: " + CoreError::os_error_text(worktrees.error()));
  }
  std::vector<std::string> names;
  while (const FolderEntry* e = worktrees.next()) names.emplace_back(e->name);
  if (worktrees.error() != 0) return err("worktrees: " + CoreError::os_error_text(worktrees.error()));
  std::sort(names.begin(), names.end());
  for (const auto& name : names) out.push_back(read_record(worktrees.fd(), name));
  return out;
}

std::vector<std::string> gone_records(const std::vector<RecordReading>& records) {
  std::vector<std::string> out;
  for (const auto& r : records)
    if (r.state == RecordReading::State::gone) out.push_back(r.name);
  return out;
}

Result<KeptRecords, std::string> KeptRecords::keep(int git_dir, const std::vector<RecordReading>& records,
                                                   bool dry_run) {
  KeptRecords kept;
  kept.worktrees_ = FolderLister::open_at(git_dir, "worktrees");
  bool any = std::any_of(records.begin(), records.end(), [](const RecordReading& r) {
    return r.state == RecordReading::State::there || r.state == RecordReading::State::not_examined;
  });
  if (!any) return kept;
  const auto pid = static_cast<std::uint32_t>(::getpid());
  const std::string lock_text = worktree_lock_text(pid, platform::process_start(pid).value_or(""), now_unix_seconds());
  if (!kept.worktrees_) return err("worktrees: " + CoreError::os_error_text(kept.worktrees_.error()));
  for (const auto& r : records) {
    if (r.state == RecordReading::State::gone || r.state == RecordReading::State::locked) continue;
    auto failed = [&](int error) {
      kept.release();
      return err("worktrees/" + lossy_utf8(r.name) + ": o git poderia apagar este registro e ele não pôde ser travado: " +
                 CoreError::os_error_text(error));
    };
    FolderLister record = FolderLister::open_at(kept.worktrees_.fd(), r.name.c_str());
    if (!record) return failed(record.error() == ENOTDIR || record.error() == ELOOP ? ENOTDIR : record.error());
    if (dry_run) {
      // What the real run's exclusive create would meet: a lock there (kept), or a folder
      // it may not write in.
      struct stat there{};
      if (reads::fstatat(record.fd(), "locked", &there, AT_SYMLINK_NOFOLLOW) == 0) continue;
      if (errno != ENOENT) return failed(errno);
      if (reads::faccessat(record.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0) return failed(errno);
      continue;
    }
    // Made new, never through a link: a lock already there is the user's, and stays.
    const int fd = reads::openat(record.fd(), "locked", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      const int error = errno;
      if (error == EEXIST) continue;
      return failed(error);
    }
    struct stat st{};
    // git asks only whether the file is there; the words are for whoever finds it.
    [[maybe_unused]] const ssize_t written = ::write(fd, lock_text.data(), lock_text.size());
    const int seen = reads::fstat(fd, &st) == 0 ? 0 : errno;
    ::close(fd);
    if (seen != 0) {
      ::unlinkat(record.fd(), "locked", 0);
      return failed(seen);
    }
    kept.locks_.push_back(Lock{r.name, st.st_dev, st.st_ino});
  }
  return kept;
}

KeptRecords::KeptRecords(KeptRecords&& other) noexcept
    : worktrees_(std::move(other.worktrees_)), locks_(std::move(other.locks_)) {
  other.locks_.clear();
}

KeptRecords::~KeptRecords() { release(); }

void KeptRecords::release() {
  for (const auto& lock : locks_) {
    FolderLister record = FolderLister::open_at(worktrees_.fd(), lock.name.c_str());
    struct stat st{};
    // Only the file set here: one the user put in its place meanwhile is theirs.
    if (record && reads::fstatat(record.fd(), "locked", &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == lock.dev &&
        st.st_ino == lock.ino)
      ::unlinkat(record.fd(), "locked", 0);
  }
  locks_.clear();
}

std::string record_not_examined_text(const RecordReading& record) {
  return lossy_utf8(record.name) + ": " + record.why;
}

}  // namespace nimbra
