#include "engine/clean/worktree_records.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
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

// The length of the object id `text` begins with: SHA-1's 40 hexadecimal digits or SHA-256's
// 64, followed by nothing or white space; 0 when it begins with none.
std::size_t object_id_length(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && std::isxdigit(static_cast<unsigned char>(text[n]))) ++n;
  if (n != 40 && n != 64) return 0;
  return n == text.size() || std::isspace(static_cast<unsigned char>(text[n])) ? n : 0;
}

// Whether a ref file's text is one git reads: a symbolic ref ("ref: <name>"), or an object
// id followed by nothing but white space.
bool ref_git_reads(std::string_view text) {
  if (text.starts_with("ref:")) return !trim(text.substr(4)).empty();
  return object_id_length(text) != 0;
}

using Stop = std::optional<std::pair<std::string, ReasonKind>>;

Stop stopped_at(std::string what, int error) {
  return std::pair{std::move(what) + ": " + CoreError::os_error_text(error), reason_kind_of_errno(error)};
}

// Far deeper than git names refs.
constexpr unsigned kMaxRefDepth = 16;

// For a file only its first bytes are read of: no length it could have.
constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 62;

std::uint32_t big_endian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// Whether the objects of a git folder hold an object: loose, or in a pack whose index (the
// version git writes, 2) lists it. Nothing when that cannot be told (an index of another
// version or cut short, a read that failed, objects borrowed from elsewhere). Each index's
// header is read once, and each object looked for once: a repository with many packs and
// many refs naming the same commits costs one search per object and pack.
class ObjectLookup {
 public:
  explicit ObjectLookup(int git_dir) : objects_(FolderLister::open_at(git_dir, "objects")) {
    if (!objects_) return;
    struct stat st{};
    // Objects of another repository ("alternates") are not looked for there.
    if (reads::fstatat(objects_.fd(), "info/alternates", &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return;
    FolderLister pack = objects_.open_child("pack");
    if (!pack) {
      usable_ = pack.error() == ENOENT;
      return;
    }
    std::vector<std::string> names;
    while (const FolderEntry* e = pack.next())
      if (std::string_view(e->name).ends_with(".idx")) names.emplace_back(e->name);
    if (pack.error() != 0) return;
    for (const auto& name : names) {
      auto idx = OutsideFile::open_at(pack.fd(), name.c_str(), kNoLimit, FinalLink::Refuse);
      if (!idx) return;
      auto index = read_index_head(std::move(*idx));
      if (!index) return;
      indexes_.push_back(std::move(*index));
    }
    usable_ = true;
  }

  std::optional<bool> has(std::string_view hex) {
    if (!usable_ || hex.size() != 40) return std::nullopt;
    std::string lower(hex);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (auto known = answered_.find(lower); known != answered_.end()) return known->second;
    auto answer = look_up(lower);
    answered_.emplace(std::move(lower), answer);
    return answer;
  }

 private:
  struct Index {
    OutsideFile file;
    std::uint32_t fanout[256];
  };

  // An index whose header git would read: the signature, version 2, its fan-out table and
  // a length that holds the ids it counts.
  static std::optional<Index> read_index_head(OutsideFile file) {
    constexpr std::size_t kHead = 8, kFanout = 256 * 4;
    unsigned char head[kHead + kFanout];
    if (file.size() < sizeof head || reads::pread(file.fd(), head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
      return std::nullopt;
    if (std::memcmp(head, "\377tOc", 4) != 0 || big_endian32(head + 4) != 2) return std::nullopt;
    Index index{std::move(file), {}};
    for (std::size_t i = 0; i < 256; ++i) {
      index.fanout[i] = big_endian32(head + kHead + i * 4);
      if (i > 0 && index.fanout[i] < index.fanout[i - 1]) return std::nullopt;
    }
    if (index.file.size() < kHead + kFanout + std::uint64_t{index.fanout[255]} * 20) return std::nullopt;
    return index;
  }

  std::optional<bool> look_up(const std::string& lower) {
    const std::string loose = lower.substr(0, 2) + "/" + lower.substr(2);
    struct stat st{};
    if (reads::fstatat(objects_.fd(), loose.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
    unsigned char raw[20];
    for (std::size_t i = 0; i < 20; ++i) raw[i] = static_cast<unsigned char>(std::stoi(lower.substr(2 * i, 2), nullptr, 16));
    for (const auto& idx : indexes_) {
      auto found = in_index(idx, raw);
      if (!found) return std::nullopt;
      if (*found) return true;
    }
    return false;
  }

  static std::optional<bool> in_index(const Index& idx, const unsigned char* raw) {
    constexpr std::size_t kIds = 8 + 256 * 4;
    std::uint64_t lo = raw[0] == 0 ? 0 : idx.fanout[raw[0] - 1];
    std::uint64_t hi = idx.fanout[raw[0]];
    while (lo < hi) {
      const std::uint64_t mid = lo + (hi - lo) / 2;
      unsigned char oid[20];
      if (reads::pread(idx.file.fd(), oid, 20, static_cast<off_t>(kIds + mid * 20)) != 20) return std::nullopt;
      const int c = std::memcmp(oid, raw, 20);
      if (c == 0) return true;
      if (c < 0) lo = mid + 1;
      else hi = mid;
    }
    return false;
  }

  FolderLister objects_;
  std::vector<Index> indexes_;
  std::unordered_map<std::string, std::optional<bool>> answered_;
  bool usable_ = false;
};

// git stops at an index it cannot open, one shorter than its header and checksum, or one
// whose header is not an index's ("bad signature", "bad index version"): in the open folder
// `dir`.
Stop gc_stop_in_index(int dir, const std::string& rel = "index") {
  auto index = OutsideFile::open_at(dir, "index", kNoLimit, FinalLink::Refuse);
  if (!index) {
    if (index.error() == ENOENT) return std::nullopt;
    return stopped_at(rel, index.error());
  }
  constexpr std::uint64_t kHeader = 12, kChecksum = 20;
  unsigned char head[kHeader];
  std::size_t got = 0;
  while (got < kHeader) {
    auto some = index->read_some(reinterpret_cast<char*>(head) + got, kHeader - got);
    if (!some) return stopped_at(rel, some.error());
    if (*some == 0) break;
    got += *some;
  }
  const std::uint32_t version = got == kHeader ? big_endian32(head + 4) : 0;
  if (index->size() < kHeader + kChecksum || std::memcmp(head, "DIRC", 4) != 0 || version < 2 || version > 4)
    return std::pair{rel + " não é um índice que o git leia", ReasonKind::not_read};
  return std::nullopt;
}

// A ref file `name` of the open folder `dir` (at `rel`) git stops on: one naming an object
// the repository does not have; `strict`, one it cannot read or whose text is no ref too
// (a branch; git passes a worktree's HEAD it cannot read or use by).
Stop gc_stop_in_ref_file(ObjectLookup& objects, int dir, const char* name, const std::string& rel, bool strict) {
  auto text = read_outside_file_at(dir, name, kGitdirLimit, FinalLink::Refuse);
  if (!text) {
    if (text.error() == ENOENT || !strict) return std::nullopt;
    return stopped_at(rel, text.error());
  }
  if (!ref_git_reads(*text)) {
    if (!strict) return std::nullopt;
    return std::pair{rel + " não é uma referência que o git leia", ReasonKind::not_read};
  }
  if (text->starts_with("ref:")) return std::nullopt;
  if (objects.has(std::string_view(*text).substr(0, object_id_length(*text))) == false)
    return std::pair{rel + " nomeia um objeto que o repositório não tem", ReasonKind::missing};
  return std::nullopt;
}

// Far more refs than a repository keeps as files.
constexpr std::size_t kMaxRefEntries = 1'000'000;

// The ref files below the open folder `dir` (at `rel`, "refs/..."). git passes a folder
// there it cannot list by, and every entry named with a leading dot or as a lock, but
// stops at a file it cannot read.
Stop gc_stop_in_refs(ObjectLookup& objects, FolderLister& dir, const std::string& rel, unsigned depth,
                       std::size_t& entries) {
  if (depth > kMaxRefDepth) return std::nullopt;  // not told
  std::vector<std::pair<std::string, EntryKind>> children;
  while (const FolderEntry* e = dir.next()) {
    if (++entries > kMaxRefEntries) return std::nullopt;
    children.emplace_back(std::string(e->name), e->kind);
  }
  if (dir.error() != 0) return std::nullopt;
  for (const auto& [name, kind] : children) {
    const std::string child = rel + "/" + name;
    // git reads no ref, nor folder of refs, whose name begins with a dot (Finder's
    // ".DS_Store" among them).
    if (name.starts_with('.')) continue;
    if (kind == EntryKind::Folder) {
      FolderLister sub = dir.open_child(name.c_str());
      if (!sub) continue;
      if (auto why = gc_stop_in_refs(objects, sub, child, depth + 1, entries)) return why;
      continue;
    }
    // git leaves a ref's lock file beside it while it writes it.
    if (name.ends_with(".lock")) continue;
    if (auto why = gc_stop_in_ref_file(objects, dir.fd(), name.c_str(), child, true)) return why;
  }
  return std::nullopt;
}

// Far more than the packed refs of a repository; a longer file is not told.
constexpr std::uint64_t kPackedRefsLimit = 1ull << 30;

// git stops at a "packed-refs" it cannot read or with a line it does not read, or naming
// an object the repository does not have.
Stop gc_stop_in_packed_refs(ObjectLookup& objects, int git_dir) {
  auto text = read_outside_file_at(git_dir, "packed-refs", kPackedRefsLimit, FinalLink::Refuse);
  if (!text) {
    if (text.error() == ENOENT || text.error() == EFBIG) return std::nullopt;
    return stopped_at("packed-refs", text.error());
  }
  for (std::string_view rest = *text; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.empty() || line.starts_with("#")) continue;
    // "<id> <ref>", or "^<id>" (the object a tag above leads to).
    const std::string_view id_first = line.starts_with("^") ? line.substr(1) : line;
    const std::size_t length = object_id_length(id_first);
    if (length == 0 || (line.starts_with("^") ? id_first.size() != length : id_first.size() <= length + 1))
      return std::pair{std::string("packed-refs tem uma linha que o git não lê"), ReasonKind::not_read};
    const std::string_view oid = id_first.substr(0, length);
    if (objects.has(oid) == false)
      return std::pair{"packed-refs nomeia um objeto que o repositório não tem (" + std::string(oid) + ")",
                       ReasonKind::missing};
  }
  return std::nullopt;
}

// What stops git's gc part way (a fatal error of its own, once it has started) that a read
// foresees in the record `name` of the open "worktrees" folder: an index git cannot open or
// whose header it refuses, a "commondir" it cannot open, a HEAD naming an object the
// repository does not have. git reads these only of a record it lists, whose "gitdir" it
// reads with something in it: an entry that is no folder, or a record without a "gitdir"
// (or with an empty one) it passes by (its prune deletes them). git 2.39 passes by,
// without failing, a record whose HEAD or reflogs it cannot read or use, and never reads a
// worktree's own refs: none of those stops it.
Stop gc_stop_in_record(ObjectLookup& objects, int worktrees, const std::string& name) {
  FolderLister record = FolderLister::open_at(worktrees, name.c_str());
  if (!record) {
    if (record.error() == ENOTDIR) return std::nullopt;
    return stopped_at(name, record.error());
  }
  auto gitdir = read_outside_file_at(record.fd(), "gitdir", kGitdirLimit, FinalLink::Refuse);
  // Where git might read what these reads do not (a link, a longer file), it is listed.
  const bool listed = gitdir ? !gitdir->empty() : gitdir.error() == ELOOP || gitdir.error() == EFBIG;
  if (!listed) return std::nullopt;
  if (auto why = gc_stop_in_index(record.fd())) return why;
  auto opened = OutsideFile::open_at(record.fd(), "commondir", UINT64_MAX, FinalLink::Refuse);
  if (!opened && opened.error() != ENOENT) return stopped_at("commondir", opened.error());
  return gc_stop_in_ref_file(objects, record.fd(), "HEAD", "HEAD", false);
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
  // A file there (Finder's ".DS_Store") is no record: git's prune deletes it as "not a valid
  // directory", whatever else it finds, and nothing of git's is in it.
  if (S_ISREG(st.st_mode)) return RecordReading{name, RecordReading::State::gone, {}, ReasonKind::not_read};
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
  for (const auto& name : names) out.push_back(read_record_state(git_dir, worktrees.fd(), name));
  return out;
}

std::vector<std::string> gone_records(const std::vector<RecordReading>& records) {
  std::vector<std::string> out;
  for (const auto& r : records)
    if (r.state == RecordReading::State::gone) out.push_back(r.name);
  return out;
}

std::vector<std::string> records_gc_prunes(int git_dir, const std::string& main_path,
                                           const std::vector<RecordReading>& records, std::uint64_t expire,
                                           bool ignore_case) {
  std::set<std::string> out;
  auto place_of = [ignore_case](std::string place) {
    if (ignore_case)
      for (auto& c : place) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return place;
  };
  // Of the gone records git keeps for now, each place named: git keeps one record of a
  // place, the first by name, and prunes the others as "duplicate entry" whatever their
  // age (those locked, ours among them, are not counted). The main worktree's place comes
  // before them all (it cannot be pruned): a record naming it is a duplicate.
  std::map<std::string, std::vector<std::string>> kept_at;
  kept_at[place_of(main_path)].push_back(std::string());
  FolderLister worktrees = FolderLister::open_at(git_dir, "worktrees");
  for (const auto& r : records) {
    if (r.state != RecordReading::State::gone) continue;
    FolderLister record = worktrees ? worktrees.open_child(r.name.c_str()) : FolderLister();
    struct stat st{};
    // As git looks: an index it cannot stat is one it does not find.
    if (!record || reads::fstatat(record.fd(), "index", &st, 0) != 0 ||
        static_cast<std::uint64_t>(st.st_mtime) <= expire) {
      out.insert(r.name);
      continue;
    }
    auto text = read_outside_file_at(record.fd(), "gitdir", kGitdirLimit, FinalLink::Refuse);
    if (!text) {
      out.insert(r.name);  // git prunes a record whose "gitdir" it cannot read
      continue;
    }
    kept_at[place_of(pruned_path(*text))].push_back(r.name);
  }
  for (const auto& [place, names] : kept_at)
    for (std::size_t i = 1; i < names.size(); ++i) out.insert(names[i]);
  std::vector<std::string> ordered;
  for (const auto& r : records)
    if (out.count(r.name)) ordered.push_back(r.name);
  return ordered;
}

std::optional<std::pair<std::string, ReasonKind>> gc_stop(int git_dir, const std::vector<RecordReading>& records) {
  ObjectLookup objects(git_dir);
  if (auto why = gc_stop_in_ref_file(objects, git_dir, "HEAD", "HEAD", true)) return why;
  if (auto why = gc_stop_in_index(git_dir)) return why;
  if (auto why = gc_stop_in_packed_refs(objects, git_dir)) return why;
  std::size_t entries = 0;
  FolderLister refs = FolderLister::open_at(git_dir, "refs");
  if (refs)
    if (auto why = gc_stop_in_refs(objects, refs, "refs", 0, entries)) return why;
  if (records.empty()) return std::nullopt;
  FolderLister worktrees = FolderLister::open_at(git_dir, "worktrees");
  if (!worktrees) return stopped_at("worktrees", worktrees.error());
  for (const auto& r : records)
    if (auto why = gc_stop_in_record(objects, worktrees.fd(), r.name))
      return std::pair{"worktrees/" + lossy_utf8(r.name) + "/" + why->first, why->second};
  return std::nullopt;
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
  // A file there is no worktree git lists: nothing is written in it.
  if (error == 0 || (worktrees && error == ENOTDIR)) return std::nullopt;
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
