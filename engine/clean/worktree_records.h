// git's records of a repository's linked worktrees (<git folder>/worktrees/<name>) as the
// engine's own reads find them, and git's own lock on those not proven gone while a git run
// that prunes (a prune, a gc) is under way. git takes a worktree whose folder it could not
// reach (a folder above it that cannot be entered, a link to a disk that is not connected)
// for one whose folder is gone, and deletes its record; here a folder is gone only when the
// system answered "no such file" with every folder on the way read, no link on the way
// leading nowhere, and not beneath a volume that is not mounted.
//
//   auto records = read_worktree_records(git_dir_fd);          // each: gone, there, locked, not examined
//   auto kept = KeptRecords::keep(git_dir_fd, *records);       // locks the others
//   run git's prune; ~KeptRecords takes off the locks it set, and only those
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "engine/clean/git_folders.h"
#include "engine/core/failure_reason.h"
#include "engine/core/folder_lister.h"
#include "engine/core/json.h"

namespace nimbra {

struct RecordReading {
  enum class State { gone, there, locked, not_examined };
  std::string name;  // the record's folder name in "worktrees"
  State state = State::not_examined;
  std::string why;   // for not_examined: what could not be read
  ReasonKind kind = ReasonKind::not_read;
  // The worktree's path as git lists it for this record (its "gitdir" as git reads it);
  // empty when that was not read.
  std::string worktree = {};
  bool operator==(const RecordReading&) const = default;
};

// For a look-up of `path` that failed with `error`: why that does not prove it gone (the
// words, and the kind), or nothing when it does.
std::optional<std::pair<std::string, ReasonKind>> why_not_gone(const std::string& path, int error);

// Every entry of "worktrees" in the open git folder `git_dir`, in name order; none when the
// folder has no "worktrees". Fails with the reason when "worktrees" cannot be listed. The
// locks this application left behind are taken off first (clear_leftover_locks).
// `locked` is a record git's prune passes by anyway (its own "locked" file is there).
Result<std::vector<RecordReading>, std::string> read_worktree_records(int git_dir);

// The words of the lock set on a record while git prunes, which git shows as its reason:
// who set it, when (Unix seconds, written in UTC), and in which process (its id, and its
// start in the system's words when read), so that a lock left behind by a run that was
// killed is known for one.
std::string worktree_lock_text(std::uint32_t pid, const std::string& start, std::int64_t unix_secs);
struct LockMark {
  std::uint32_t pid = 0;
  std::string start;  // empty when it was not read
};
// The process a lock names, when its whole text is one worktree_lock_text writes.
std::optional<LockMark> read_worktree_lock_text(std::string_view text);

// Takes off the locks of the records of the open git folder `git_dir` that this application
// set for a git run it did not live to see end (killed meanwhile): a "locked" file whose
// whole text is worktree_lock_text's, naming another process that no longer runs. A lock
// that is not provably such a one stays as it is.
void clear_leftover_locks(int git_dir);

// The names of the records read as gone.
std::vector<std::string> gone_records(const std::vector<RecordReading>& records);

// The records of `records` read as gone that git's prune, run with the expiry `expire`
// (Unix seconds, as git gives gc's), deletes: those whose index, in the open git folder
// `git_dir`, git does not find, or finds no newer than that (git compares the two as
// unsigned numbers); and of the others, those naming the place of the main worktree's git
// folder (`main_path`, as git names it: the git folder's absolute path), and two or more
// naming one place, all but the first by name ("duplicate entry"), places compared as git
// does (`ignore_case`: core.ignorecase).
std::vector<std::string> records_gc_prunes(int git_dir, const std::string& main_path,
                                           const std::vector<RecordReading>& records, std::uint64_t expire,
                                           bool ignore_case = false);

// What stops git's gc part way that a read foresees (git's own fatal error once it has
// started: nothing lost, the run not done), so that its preview refuses as it then would:
// in the open git folder `git_dir`, a HEAD, ref file or "packed-refs" git cannot read or
// that names an object the repository does not have, an index git cannot open or refuses;
// in each record of `records` git lists (its "gitdir" read, not empty), an index or
// "commondir" git cannot open, an index it refuses, a HEAD naming an object the repository
// does not have.
// The words ("<file>: <why>"), and the kind. Corruption inside a file whose shape reads
// well (an index's entries, an object's content) is not foreseen.
std::optional<std::pair<std::string, ReasonKind>> gc_stop(int git_dir, const std::vector<RecordReading>& records);

// Why git could not delete the record `name` of the open git folder `git_dir` whole, as its
// prune does (every folder in it listed and emptied, then the record taken out of
// "worktrees"): nothing when it can.
std::optional<std::string> undeletable_record(int git_dir, const std::string& name);

// Why git could not write in the record `name` (a gc takes a lock beside its HEAD there to
// expire its reflog): nothing when it can.
std::optional<std::string> unwritable_record(int git_dir, const std::string& name);

// The records of `records` that git lists at the worktree path `path` (exactly as listed).
std::vector<const RecordReading*> records_at(const std::vector<RecordReading>& records, const std::string& path);

// What a prune decides for the worktree git lists at `path` with these records: pruned
// (each of them read as gone), kept for a record not examined (the first, with why), or
// kept as it is (there, locked, or no record of it read).
struct PruneDecision {
  bool prunable = false;
  const RecordReading* not_examined = nullptr;
};
PruneDecision prune_decision(const std::vector<RecordReading>& records, const std::string& path);

// git's "locked" file set on every record of `records` that is neither gone nor locked
// already, so that a prune run meanwhile passes them by; each is taken off again when the
// object ends, provided it is still the file set here (a lock the user set, before or
// meanwhile, stays). Fails with the reason, setting none, when one cannot be set (an entry
// that is no folder, a record that cannot be written to), or when one of the records git
// is to delete (`deleted`: those the run prunes) could not be deleted whole, which would
// fail git's run half done. With `dry_run`, sets none and fails where setting them, or the
// run, would: a dry run's answer is the real run's, refusal included.
class KeptRecords {
 public:
  static Result<KeptRecords, std::string> keep(int git_dir, const std::vector<RecordReading>& records,
                                               const std::vector<std::string>& deleted, bool dry_run = false);
  KeptRecords(KeptRecords&& other) noexcept;
  KeptRecords& operator=(KeptRecords&&) = delete;
  KeptRecords(const KeptRecords&) = delete;
  ~KeptRecords();

 private:
  struct Lock {
    std::string name;
    dev_t dev = 0;
    ino_t ino = 0;
  };
  KeptRecords() = default;
  void release();
  FolderLister worktrees_;
  std::vector<Lock> locks_;
};

// The git folder whose "worktrees" a run held to `target` prunes: its common folder, when
// its "commondir" names one.
inline int records_git_dir(const GitWriteTarget& target) {
  return target.common ? target.common->held.fd() : target.dir.held.fd();
}

// The words of a record not examined, for the answers: "<name>: <why>".
std::string record_not_examined_text(const RecordReading& record);

// Records not examined for the answers: [{name, reason, reason_kind}].
Json records_json(const std::vector<RecordReading>& records);

}  // namespace nimbra
