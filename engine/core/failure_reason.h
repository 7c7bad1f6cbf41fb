// Why one item failed, as a kind the interface writes in its own language; the engine's
// text stays beside it for details.
//
//   failure_reason_of_errno(EPERM).kind                                    // permission
//   failure_reason_of_text("/h/a: Operation not permitted (os error 1)")   // permission
//   reason_kind_name(ReasonKind::in_use)                                   // "in_use"
//   out["error_reasons"] = to_json(failure_reasons_of_texts(report.errors));
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/json.h"

namespace nimbra {

enum class ReasonKind {
  permission,        // not allowed, or a read-only volume
  in_use,            // busy: open, mounted or running
  missing,           // no longer there
  not_a_folder,      // a folder on its path is something else (a file stands where a folder should be)
  not_a_file,        // an entry that should be a plain file is not (a FIFO, a device, a folder, or none)
  not_empty,         // something already in the way
  other_volume,      // would have to cross to another volume
  changed,           // no longer the item that was checked
  link,              // a folder a program would write through is a link, or on another volume
  link_loop,         // a link on the path loops, or is one that is not followed (ELOOP)
  tool_unavailable,  // the program could not start (not installed, not runnable)
  tool_failed,       // the program ran and answered with a failure
  timed_out,         // the program gave no answer in time
  unconfined,        // the system cannot hold the program to the folders it may write in
  not_read,          // what the decision rests on could not be read, so it was not made
  other_repository,  // a folder's ".git" leads to another repository than the one that lists it
  no_git_file,       // a worktree folder git lists has no ".git" file: git is not run there
  other,
};

struct FailureReason {
  ReasonKind kind = ReasonKind::other;
  std::string tool;   // the program's name, for the tool kinds
  std::string entry;  // the entry the engine's own words name ("worktrees/a/HEAD"), for the
                      // interface to write them in its language; empty when they name none
  FailureReason() = default;
  // Built as {kind}, {kind, tool} or {kind, tool, entry}: most reasons name no entry.
  FailureReason(ReasonKind kind_, std::string tool_ = {}, std::string entry_ = {})
      : kind(kind_), tool(std::move(tool_)), entry(std::move(entry_)) {}
  bool operator==(const FailureReason&) const = default;
};

std::string_view reason_kind_name(ReasonKind kind);

ReasonKind reason_kind_of_errno(int errnum);
inline FailureReason failure_reason_of_errno(int errnum) { return {reason_kind_of_errno(errnum), {}}; }

// The refusal when the entry found is no longer the one checked.
inline constexpr std::string_view kChangedSinceChecked = "mudou desde a verificação";

// The refusal when a folder a program would write through leads elsewhere, and the failure
// when one changed under the program (git opens its own folders by path, so either would
// take its writes to another place).
inline constexpr std::string_view kLeadsElsewhere = "é um link ou fica em outro volume";
inline constexpr std::string_view kChangedWhileRunning = "mudou enquanto o git rodava";
// The refusal when a file git reads to find another of its folders names one that is not
// reached from the home folder without links.
inline constexpr std::string_view kLeadsOutsideHome = "leva a uma pasta fora da sua pasta de usuário";

// Why a linked worktree is left alone: its ".git" does not lead back to the record of the
// repository that lists it, so git would run there in another repository.
inline constexpr std::string_view kLeadsToOtherRepository = "leva a outro repositório";
inline constexpr std::string_view kNoGitFile = "não tem o arquivo .git";

// The refusal of a run whose writes must be held to its folders where the system cannot
// hold them so: it never starts.
inline constexpr std::string_view kCannotHoldWrites = "o sistema não consegue limitar onde o programa escreve";

// The refusal of an entry that should be a plain file and is not (git's own small files: a
// FIFO among them would stall every git run).
inline constexpr std::string_view kNotPlainFile = "não é um arquivo comum";

// The words a move to the Trash fails with when the system refuses it, as Finder words them.
std::string trash_refusal_text(int errnum);

// The kind behind a failure text the engine wrote: an "(os error N)" ending, a refused
// move to the Trash, a runner's time-out, the refusal of a changed item, of a folder that
// leads elsewhere, of an entry that is no plain file, or of a run whose writes cannot be
// held; else `other`. Where the engine's words name an entry ("<entry> não é um arquivo
// comum") the reason carries it, so no Portuguese sentence has to reach an English screen.
FailureReason failure_reason_of_text(std::string_view text);

// Whether a failure text is the system's own words (an "(os error N)" ending, a refused move
// to the Trash): those have a kind even when it is `other`, so the interface writes them in
// its language; the engine's own words have none to give.
bool is_system_failure_text(std::string_view text);

// Why running `program` failed, from the runner's error text: it could not start (not
// there, not runnable), was not started because its writes could not be held, gave no
// answer in time, or ran and failed. Names the program.
FailureReason tool_failure_reason(std::string_view program, std::string_view runner_error);

// What a tool's answer is called when it is no reading of anything the tool prints: the
// tool ran and failed, whatever its exit status said.
inline constexpr std::string_view kUnreadableAnswer = "resposta ilegível";
// The reason of such an answer: `tool_failed`, naming the program.
FailureReason unreadable_answer(std::string_view program);
// The reason when the tool ran well (exit status 0) but what it printed, the reading a step
// rests on (which processes to signal), is no such reading: `not_read`, naming the program;
// the step was not taken. Not a failure of the tool's own.
FailureReason answer_not_read(std::string_view program);

// {"kind": ..., "tool": ..., "entry": ...} (tool and entry only when known).
Json to_json(const FailureReason& reason);
Json to_json(const std::vector<FailureReason>& reasons);
// One reason per failure text, in the same order: the `error_reasons` beside an `errors` list.
std::vector<FailureReason> failure_reasons_of_texts(const std::vector<std::string>& texts);

}  // namespace nimbra
