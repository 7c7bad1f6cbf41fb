#include "engine/clean/worktree_records.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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

// The path git lists for a record whose "gitdir" holds `text`: trailing white space off,
// then "/.git", read up to its first NUL as git's C strings are.
std::string listed_worktree(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  if (text.ends_with("/.git")) text.remove_suffix(5);
  return std::string(text.substr(0, text.find('\0')));
}

// Whether a ref file's text is one git reads: a symbolic ref ("ref: <name>"), or an object
// id followed by nothing but white space. Only SHA-1's 40 digits: an id of another length
// is refused rather than guessed at.
bool ref_git_reads(std::string_view text) {
  if (text.starts_with("ref:")) return !trim(text.substr(4)).empty();
  constexpr std::size_t kHexDigits = 40;
  if (text.size() < kHexDigits) return false;
  for (std::size_t i = 0; i < kHexDigits; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return text.size() == kHexDigits || std::isspace(static_cast<unsigned char>(text[kHexDigits]));
}

using Unseen = std::optional<std::pair<std::string, ReasonKind>>;

Unseen unseen_because(std::string what, int error) {
  return std::pair{std::move(what) + ": " + CoreError::os_error_text(error), reason_kind_of_errno(error)};
}

// Far more than the reflogs of one worktree.
constexpr unsigned kMaxLogDepth = 16;
constexpr std::size_t kMaxLogEntries = 10'000;

// The reflogs below the open folder `dir` of the record (at `rel`, "logs/..."): every folder
// listed whole, every file one git opens, and the ref of each that is there one git reads
// (git passes a reflog by, with "bad ref", when its ref does not resolve).
Unseen unseen_reflogs(int record, FolderLister& dir, const std::string& rel, unsigned depth, std::size_t& entries) {
  if (depth > kMaxLogDepth) return std::pair{rel + ": pastas demais", ReasonKind::not_read};
  if (reads::faccessat(dir.fd(), ".", R_OK | X_OK, AT_EACCESS) != 0) return unseen_because(rel, errno);
  std::vector<std::pair<std::string, EntryKind>> children;
  while (const FolderEntry* e = dir.next()) {
    if (++entries > kMaxLogEntries) return std::pair{rel + ": entradas demais", ReasonKind::not_read};
    children.emplace_back(std::string(e->name), e->kind);
  }
  if (dir.error() != 0) return unseen_because(rel, dir.error());
  for (const auto& [name, kind] : children) {
    const std::string child = rel + "/" + name;
    if (kind == EntryKind::Folder) {
      FolderLister sub = dir.open_child(name.c_str());
      if (!sub) return unseen_because(child, sub.error());
      if (auto why = unseen_reflogs(record, sub, child, depth + 1, entries)) return why;
      continue;
    }
    auto log = OutsideFile::open_at(dir.fd(), name.c_str(), UINT64_MAX, FinalLink::Refuse);
    if (!log) return unseen_because(child, log.error());
    // Its ref, at the same place below the record.
    const std::string ref = child.substr(std::string_view("logs/").size());
    auto text = read_outside_file_at(record, ref.c_str(), kGitdirLimit, FinalLink::Refuse);
    if (!text) {
      // A ref that is not there resolves to nothing, and git still reads its reflog.
      if (text.error() == ENOENT) continue;
      return unseen_because(ref, text.error());
    }
    if (!ref_git_reads(*text)) return std::pair{ref + " não é uma referência que o git leia", ReasonKind::not_read};
  }
  return std::nullopt;
}

// Why git's reachability walk could pass the record `name` of the open "worktrees" folder by,
// or read it in part. git 2.39 lists a record only when its "gitdir" reads as one byte or
// more (an unreadable, empty or missing one, or a folder there, and the record is passed
// by whole); it walks a worktree's HEAD only when HEAD reads as a ref, and each reflog only
// when its ref does ("bad ref"); an index it cannot open, or a "commondir", stops gc
// altogether. Read here as git reads them, as the same user: the files are opened, never
// through a link (git's own folders hold none).
Unseen unseen_by_walk(int worktrees, const std::string& name) {
  FolderLister record = FolderLister::open_at(worktrees, name.c_str());
  if (!record) return unseen_because(name, record.error());
  if (reads::faccessat(record.fd(), ".", R_OK | X_OK, AT_EACCESS) != 0) return unseen_because(name, errno);
  auto gitdir = read_outside_file_at(record.fd(), "gitdir", kGitdirLimit, FinalLink::Refuse);
  if (!gitdir) return unseen_because("gitdir", gitdir.error());
  if (gitdir->empty()) return std::pair{std::string("gitdir está vazio"), ReasonKind::not_read};
  // git 2.39 still walks a record whose "gitdir" names no absolute path, or that has no
  // HEAD; other versions read such records their own way (a relative "gitdir" is a setting
  // of later ones), so nothing proves their worktree is walked: such a record is not seen.
  if (const std::string_view named = trim(*gitdir);
      named.empty() || named.front() != '/' || named.find('\0') != std::string_view::npos)
    return std::pair{std::string("gitdir não nomeia a pasta do worktree"), ReasonKind::not_read};
  auto head = read_outside_file_at(record.fd(), "HEAD", kGitdirLimit, FinalLink::Refuse);
  if (!head) return unseen_because("HEAD", head.error());
  if (head && !ref_git_reads(*head)) return std::pair{std::string("HEAD não é uma referência que o git leia"), ReasonKind::not_read};
  for (const char* file : {"index", "commondir"}) {
    auto opened = OutsideFile::open_at(record.fd(), file, UINT64_MAX, FinalLink::Refuse);
    if (!opened && opened.error() != ENOENT) return unseen_because(file, opened.error());
  }
  FolderLister logs = FolderLister::open_at(record.fd(), "logs");
  if (!logs) {
    if (logs.error() == ENOENT) return std::nullopt;
    return unseen_because("logs", logs.error());
  }
  std::size_t entries = 0;
  return unseen_reflogs(record.fd(), logs, "logs", 0, entries);
}

// The path git's prune looks for, from the text of a "gitdir": only line ends taken off
// its end, up to its first NUL (a C string). Relative to the git folder, where git runs.
std::string pruned_path(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text.substr(0, text.find('\0')));
}

// The record `name` of the open "worktrees" folder of the open git folder `git_dir`, by what
// it names: git's ".git" file of the worktree (its "gitdir"), which git's prune looks for.
RecordReading read_record_state(int git_dir, int worktrees, const std::string& name) {
  struct stat st{};
  if (reads::fstatat(worktrees, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return not_examined(name, CoreError::os_error_text(errno), reason_kind_of_errno(errno));
  if (!S_ISDIR(st.st_mode)) return not_examined(name, "não é uma pasta", ReasonKind::not_a_folder);
  FolderLister record = FolderLister::open_at(worktrees, name.c_str());
  if (!record) return not_examined(name, CoreError::os_error_text(record.error()), reason_kind_of_errno(record.error()));
  // git passes a locked record by, whatever its folder; where it places the worktree still
  // says which row of git's list it is.
  if (reads::fstatat(record.fd(), "locked", &st, AT_SYMLINK_NOFOLLOW) == 0) {
    RecordReading locked{name, RecordReading::State::locked, {}, ReasonKind::not_read};
    if (auto text = read_outside_file_at(record.fd(), "gitdir", kGitdirLimit, FinalLink::Refuse))
      locked.worktree = listed_worktree(*text);
    return locked;
  }
  if (errno != ENOENT) return not_examined(name, "locked: " + CoreError::os_error_text(errno), reason_kind_of_errno(errno));
  auto text = read_outside_file_at(record.fd(), "gitdir", kGitdirLimit, FinalLink::Refuse);
  if (!text) return not_examined(name, "gitdir: " + CoreError::os_error_text(text.error()), reason_kind_of_errno(text.error()));
  const std::string worktree = listed_worktree(*text);
  auto placed = [&](RecordReading r) {
    r.worktree = worktree;
    return r;
  };
  // A record git cannot use is no worktree of it: what is kept of it is the user's to look at.
  if (reads::fstatat(record.fd(), "HEAD", &st, AT_SYMLINK_NOFOLLOW) != 0)
    return placed(not_examined(name, "HEAD: " + CoreError::os_error_text(errno), reason_kind_of_errno(errno)));
  if (!S_ISREG(st.st_mode)) return placed(not_examined(name, "HEAD não é um arquivo comum", ReasonKind::not_a_file));
  const std::string dot_git(trim(*text));
  if (dot_git.empty() || dot_git.front() != '/' || dot_git.find('\0') != std::string::npos)
    return placed(not_examined(name, "gitdir não nomeia a pasta do worktree"));
  // git's prune looks for the text less its line ends only: white space around it makes
  // that another path. Gone only when both are.
  if (const std::string git_path = pruned_path(*text); git_path != dot_git && !git_path.empty()) {
    if (reads::fstatat(git_dir, git_path.c_str(), &st, 0) == 0)
      return placed(RecordReading{name, RecordReading::State::there, {}, ReasonKind::not_read});
    if (errno != ENOENT && errno != ENOTDIR)
      return placed(not_examined(name, "não foi possível ler " + lossy_utf8(git_path) + ": " + CoreError::os_error_text(errno),
                                 reason_kind_of_errno(errno)));
  }
  if (reads::lstat(dot_git.c_str(), &st) == 0) return placed(RecordReading{name, RecordReading::State::there, {}, ReasonKind::not_read});
  if (auto why = why_not_gone(dot_git, errno)) return placed(not_examined(name, std::move(why->first), why->second));
  return placed(RecordReading{name, RecordReading::State::gone, {}, ReasonKind::not_read});
}

RecordReading read_record(int git_dir, int worktrees, const std::string& name) {
  RecordReading r = read_record_state(git_dir, worktrees, name);
  if (auto why = unseen_by_walk(worktrees, name)) {
    r.unseen = std::move(why->first);
    r.unseen_kind = why->second;
  }
  return r;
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

namespace {

// The first entry up `path` that is there is a link (one leading nowhere, when the look-up
// did not prove the path absent), rather than a pipe, socket or device on the way.
bool first_entry_up_is_link(const std::string& path) {
  for (std::string at(without_trailing_noise(path)); !at.empty();) {
    struct stat st{};
    if (reads::lstat(at.c_str(), &st) == 0) return S_ISLNK(st.st_mode);
    std::string up = parent_path(at);
    if (up == at) break;
    at = std::move(up);
  }
  return true;
}

}  // namespace

std::optional<std::pair<std::string, ReasonKind>> why_not_gone(const std::string& path, int error) {
  const std::string shown = lossy_utf8(path);
  if (error != ENOENT && error != ENOTDIR)
    return std::pair{"não foi possível ler " + shown + ": " + CoreError::os_error_text(error), reason_kind_of_errno(error)};
  if (!is_no_such_file(path, error)) {
    if (!first_entry_up_is_link(path))
      return std::pair{"no caminho de " + shown + " há algo que não é pasta nem arquivo (um pipe?)", ReasonKind::not_read};
    return std::pair{"um link no caminho de " + shown + " não leva a lugar nenhum (um disco não conectado?)",
                     ReasonKind::not_read};
  }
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
  for (const auto& name : names) out.push_back(read_record(git_dir, worktrees.fd(), name));
  return out;
}

std::vector<std::string> gone_records(const std::vector<RecordReading>& records) {
  std::vector<std::string> out;
  for (const auto& r : records)
    if (r.state == RecordReading::State::gone) out.push_back(r.name);
  return out;
}

std::vector<std::string> records_gc_prunes(int git_dir, const std::vector<RecordReading>& records, std::uint64_t expire) {
  std::vector<std::string> out;
  FolderLister worktrees = FolderLister::open_at(git_dir, "worktrees");
  for (const auto& r : records) {
    if (r.state != RecordReading::State::gone) continue;
    FolderLister record = worktrees ? worktrees.open_child(r.name.c_str()) : FolderLister();
    struct stat st{};
    // As git looks: an index it cannot stat is one it does not find.
    if (!record || reads::fstatat(record.fd(), "index", &st, 0) != 0 ||
        static_cast<std::uint64_t>(st.st_mtime) <= expire)
      out.push_back(r.name);
  }
  return out;
}

std::vector<RecordReading> unseen_records(const std::vector<RecordReading>& records) {
  std::vector<RecordReading> out;
  for (const auto& r : records)
    if (!r.unseen.empty()) out.push_back(r);
  return out;
}

std::string record_unseen_text(const RecordReading& record) {
  return "worktrees/" + lossy_utf8(record.name) + ": " + record.unseen;
}

namespace {

// Far more than git keeps in one record.
constexpr unsigned kMaxRecordDepth = 16;

// Why the open folder `dir` (at `rel`) could not be emptied whole: listed, and every entry
// in it and in its folders unlinked.
std::optional<std::string> unemptiable(FolderLister& dir, const std::string& rel, unsigned depth) {
  if (depth > kMaxRecordDepth) return rel + ": pastas demais";
  if (reads::faccessat(dir.fd(), ".", R_OK | W_OK | X_OK, AT_EACCESS) != 0) return rel + ": " + CoreError::os_error_text(errno);
  std::vector<std::string> folders;
  while (const FolderEntry* e = dir.next())
    if (e->kind == EntryKind::Folder || e->kind == EntryKind::Unknown) folders.emplace_back(e->name);
  if (dir.error() != 0) return rel + ": " + CoreError::os_error_text(dir.error());
  for (const auto& name : folders) {
    FolderLister sub = dir.open_child(name.c_str());
    if (!sub) {
      // An entry listed as of unknown kind that is no folder is only unlinked.
      if (sub.error() == ENOTDIR) continue;
      return rel + "/" + lossy_utf8(name) + ": " + CoreError::os_error_text(sub.error());
    }
    if (auto why = unemptiable(sub, rel + "/" + lossy_utf8(name), depth + 1)) return why;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> undeletable_record(int git_dir, const std::string& name) {
  const std::string rel = "worktrees/" + lossy_utf8(name);
  auto failed = [&](const std::string& why) { return rel + ": o git apagaria este registro e não conseguiria: " + why; };
  FolderLister worktrees = FolderLister::open_at(git_dir, "worktrees");
  if (!worktrees) return failed("worktrees: " + CoreError::os_error_text(worktrees.error()));
  if (reads::faccessat(worktrees.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0)
    return failed("worktrees: " + CoreError::os_error_text(errno));
  FolderLister record = worktrees.open_child(name.c_str());
  if (!record) {
    // A file there is unlinked as it is.
    if (record.error() == ENOTDIR) return std::nullopt;
    return failed(CoreError::os_error_text(record.error()));
  }
  if (auto why = unemptiable(record, rel, 0)) return failed(*why);
  return std::nullopt;
}

std::optional<std::string> unwritable_record(int git_dir, const std::string& name) {
  const std::string rel = "worktrees/" + lossy_utf8(name);
  FolderLister worktrees = FolderLister::open_at(git_dir, "worktrees");
  FolderLister record = worktrees ? worktrees.open_child(name.c_str()) : FolderLister();
  const int error = !worktrees ? worktrees.error()
                    : !record  ? record.error()
                    : reads::faccessat(record.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0 ? errno
                                                                                          : 0;
  if (error == 0) return std::nullopt;
  return rel + ": o git gc escreve neste registro (a trava do HEAD ao expirar o reflog) e não conseguiria: " +
         CoreError::os_error_text(error);
}

std::vector<const RecordReading*> records_at(const std::vector<RecordReading>& records, const std::string& path) {
  std::vector<const RecordReading*> out;
  for (const auto& r : records)
    if (!r.worktree.empty() && r.worktree == path) out.push_back(&r);
  return out;
}

PruneDecision prune_decision(const std::vector<RecordReading>& records, const std::string& path) {
  const auto at = records_at(records, path);
  PruneDecision decision;
  for (const RecordReading* r : at)
    if (r->state == RecordReading::State::not_examined) {
      decision.not_examined = r;
      return decision;
    }
  // git prunes a record only when its folder is proven gone; two records of one place go
  // only together.
  decision.prunable = !at.empty() && std::all_of(at.begin(), at.end(), [](const RecordReading* r) {
    return r->state == RecordReading::State::gone;
  });
  return decision;
}

Result<KeptRecords, std::string> KeptRecords::keep(int git_dir, const std::vector<RecordReading>& records,
                                                   const std::vector<std::string>& deleted, bool dry_run) {
  KeptRecords kept;
  // git deletes a record file by file and stops at the first it cannot: it would fail half
  // done, having deleted some, so the run is refused before it starts.
  for (const auto& name : deleted)
    if (auto why = undeletable_record(git_dir, name)) return err(std::move(*why));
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
    // What the exclusive create would meet: a lock there (kept), or a folder it may not
    // write in. Read by the real run too, so that both decide on the same reads.
    struct stat there{};
    if (reads::fstatat(record.fd(), "locked", &there, AT_SYMLINK_NOFOLLOW) == 0) continue;
    if (errno != ENOENT) return failed(errno);
    if (reads::faccessat(record.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0) return failed(errno);
    if (dry_run) continue;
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

Json records_json(const std::vector<RecordReading>& records) {
  Json out = Json::array();
  for (const auto& r : records) {
    Json one = Json::object();
    one["name"] = lossy_utf8(r.name);
    one["reason"] = r.why;
    one["reason_kind"] = std::string(reason_kind_name(r.kind));
    out.push_back(std::move(one));
  }
  return out;
}

}  // namespace nimbra
