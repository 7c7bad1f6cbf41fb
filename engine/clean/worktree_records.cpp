#include "engine/clean/worktree_records.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/core/error.h"
#include "engine/core/outside_file.h"
#include "engine/core/paths.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

// git writes one line; anything this long is no path of a worktree.
constexpr std::uint64_t kGitdirLimit = 1u << 16;

// What git writes in the "locked" file it finds the reason in ("git worktree list" shows it).
constexpr std::string_view kLockReason =
    "mantido pelo Nimbra Pro durante uma poda do git: a pasta deste worktree não pôde ser lida\n";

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
    [[maybe_unused]] const ssize_t written = ::write(fd, kLockReason.data(), kLockReason.size());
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
