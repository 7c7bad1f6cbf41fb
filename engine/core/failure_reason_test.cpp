/*
 * Checks how failure reasons are derived: the errno-to-kind table, the kinds read back from
 * failure texts the engine or the system writes (with any entry those texts name), the words kept
 * for a refused move to the Trash, the JSON form, and the reasons given for a program run. Texts
 * are built with CoreError::os_error_text, trash_refusal_text and the header's phrase constants,
 * so each case follows those helpers instead of hard-coding their output.
 */
#include "engine/core/failure_reason.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "engine/core/error.h"

namespace nimbra {
namespace {

// Each errno maps to one kind. Numbers outside the table, including 0 and -1, fall to other, as do
// ENOSPC and EIO, which have no kind of their own.
TEST(FailureReason, ErrnoTable) {
  const struct {
    int errnum;
    ReasonKind kind;
  } cases[] = {
      {EPERM, ReasonKind::permission},   {EACCES, ReasonKind::permission}, {EROFS, ReasonKind::permission},
      {EBUSY, ReasonKind::in_use},       {ETXTBSY, ReasonKind::in_use},    {ENOENT, ReasonKind::missing},
      {ENOTDIR, ReasonKind::not_a_folder},    {ENOTEMPTY, ReasonKind::not_empty}, {EEXIST, ReasonKind::not_empty},
      {EXDEV, ReasonKind::other_volume}, {ETIMEDOUT, ReasonKind::timed_out}, {ENOSPC, ReasonKind::other},
      {EIO, ReasonKind::other},          {0, ReasonKind::other},           {-1, ReasonKind::other},
      // A pipe read as a file, and a loop of links: neither is a refusal of the system's.
      {EINVAL, ReasonKind::not_a_file},  {ELOOP, ReasonKind::link_loop},
  };
  // The errno is streamed so that a failing case shows which number broke.
  for (const auto& c : cases) EXPECT_EQ(reason_kind_of_errno(c.errnum), c.kind) << c.errnum;
}

// A folder on the way that is a file is no absent item: the interface says so apart, and a
// program whose folder is a file could not start.
TEST(FailureReason, NotAFolderIsNotMissing) {
  EXPECT_EQ(reason_kind_name(reason_kind_of_errno(ENOTDIR)), "not_a_folder");
  EXPECT_EQ(reason_kind_name(reason_kind_of_errno(ENOENT)), "missing");
  // A system "(os error N)" text and a refused Trash move, both built from ENOTDIR, must read back
  // as not_a_folder, so the text parser agrees with the errno table.
  for (const std::string& text : {"/h/Library/LaunchAgents/x.plist: " + CoreError::os_error_text(ENOTDIR),
                                  "/h/a: " + trash_refusal_text(ENOTDIR)})
    EXPECT_EQ(reason_kind_name(failure_reason_of_text(text).kind), "not_a_folder") << text;
  EXPECT_EQ(to_json_text(to_json(failure_reason_of_errno(ENOTDIR))), R"({"kind":"not_a_folder"})");
  // For a program the same errno means it could not start at all, so tool_failure_reason gives
  // tool_unavailable rather than not_a_folder.
  EXPECT_EQ(reason_kind_name(tool_failure_reason("/opt/x/bin/git", "falha ao executar: " + CoreError::os_error_text(ENOTDIR)).kind),
            "tool_unavailable");
}

// An entry that should be a plain file (git's own small files) and is not.
TEST(FailureReason, NotAPlainFileHasAKindOfItsOwn) {
  // Only the kind is checked here; the entry this text carries is checked in TextsTheEngineWrites.
  EXPECT_EQ(reason_kind_name(failure_reason_of_text("/h/app/.git: worktrees/feat-b/HEAD não é um arquivo comum").kind),
            "not_a_file");
}

// The engine's own words come back as a kind, with the entry they name: the interface
// writes the sentence in its language, never the Portuguese one.
TEST(FailureReason, TextsTheEngineWrites) {
  const struct {
    std::string text;
    ReasonKind kind;
    // Defaults to empty, so cases that name nothing need not spell it out, and they are checked to
    // carry no entry.
    std::string entry = {};
  } cases[] = {
      {"/h/a: " + CoreError::os_error_text(EPERM), ReasonKind::permission},
      {CoreError::os_error_text(ENOENT), ReasonKind::missing},
      {"/h/a: " + CoreError::os_error_text(ENOTEMPTY) + "\n", ReasonKind::not_empty},
      {"/h/C/app: " + trash_refusal_text(EPERM), ReasonKind::permission},
      {trash_refusal_text(EXDEV), ReasonKind::other_volume},
      {trash_refusal_text(EBUSY), ReasonKind::in_use},
      {"trashItemAtURL failed: something new", ReasonKind::other},
      {"/h/a: " + std::string(kChangedSinceChecked), ReasonKind::changed},
      {"sem resposta em 30s", ReasonKind::timed_out},
      {"/h/app/.git: objects/pack " + std::string(kLeadsElsewhere), ReasonKind::link, "objects/pack"},
      {"gc.pid " + std::string(kLeadsElsewhere), ReasonKind::link, "gc.pid"},
      {"/h/app/.git: refs " + std::string(kChangedWhileRunning), ReasonKind::changed, "refs"},
      {"/h/app/.git/commondir " + std::string(kLeadsOutsideHome), ReasonKind::link, "/h/app/.git/commondir"},
      {"/h/app/.git: worktrees/feat-b/HEAD " + std::string(kNotPlainFile), ReasonKind::not_a_file, "worktrees/feat-b/HEAD"},
      // The phrase alone names nothing.
      {"/h/app/.git: " + std::string(kNotPlainFile), ReasonKind::not_a_file},
      {std::string(kLeadsElsewhere), ReasonKind::link},
      {"falha ao executar: " + std::string(kCannotHoldWrites), ReasonKind::unconfined},
      {"/h/.Trash/x: not in the Trash", ReasonKind::missing},
      {"/h/.Trash/x: not found", ReasonKind::missing},
      // Not a number the system could have written, or no number at all.
      {"odd (os error 99999999999999999999)", ReasonKind::other},
      {"odd (os error x)", ReasonKind::other},
      {"(os error )", ReasonKind::other},
      {"a folder on the way is a symbolic link", ReasonKind::other},
      {"", ReasonKind::other},
  };
  // Kind and entry are both checked. The entry is the words before the phrase, less a leading path
  // ending in ": ": "/h/app/.git: objects/pack" gives "objects/pack", a bare "gc.pid" stays
  // "gc.pid", and the commondir text, which has no ": ", keeps its whole path. A trailing newline
  // still parses; an os error number too large for an int, or one with no digits, gives other.
  for (const auto& c : cases) {
    const FailureReason reason = failure_reason_of_text(c.text);
    EXPECT_EQ(reason.kind, c.kind) << c.text;
    EXPECT_EQ(reason.entry, c.entry) << c.text;
  }
}

// The refusal keeps the "trashItemAtURL failed: " prefix; another message behind that prefix, as
// in "something new" above, still parses and gives other.
TEST(FailureReason, RefusalKeepsFindersWords) {
  EXPECT_EQ(trash_refusal_text(EPERM), "trashItemAtURL failed: Operation not permitted");
}

// tool and entry appear in the JSON only when non-empty, so an errno reason is the kind alone; a
// list keeps one object per text, in order, and an empty list gives "[]".
TEST(FailureReason, Json) {
  EXPECT_EQ(to_json_text(to_json(FailureReason{ReasonKind::tool_unavailable, "purge"})),
            R"({"kind":"tool_unavailable","tool":"purge"})");
  EXPECT_EQ(to_json_text(to_json(failure_reason_of_errno(EACCES))), R"({"kind":"permission"})");
  EXPECT_EQ(to_json_text(to_json(failure_reasons_of_texts({"x: " + CoreError::os_error_text(EBUSY), "plain"}))),
            R"([{"kind":"in_use"},{"kind":"other"}])");
  EXPECT_EQ(to_json_text(to_json(failure_reasons_of_texts({}))), "[]");
  EXPECT_EQ(to_json_text(to_json(failure_reason_of_text("/h/r/.git: gc.pid " + std::string(kLeadsElsewhere)))),
            R"({"kind":"link","entry":"gc.pid"})");
}

// Any os error text here, even EACCES or ENOTDIR, means the program could not start; the time-out
// and confinement phrases keep their own kinds; anything else, an empty text included, means it
// ran and failed.
TEST(FailureReason, ToolRuns) {
  const struct {
    std::string error;
    ReasonKind kind;
  } cases[] = {
      {CoreError::os_error_text(ENOENT), ReasonKind::tool_unavailable},
      {CoreError::os_error_text(EACCES), ReasonKind::tool_unavailable},
      {CoreError::os_error_text(ENOTDIR), ReasonKind::tool_unavailable},
      {CoreError::os_error_text(ENOEXEC), ReasonKind::tool_unavailable},
      {"sem resposta em 120s", ReasonKind::timed_out},
      {"falha ao executar: " + std::string(kCannotHoldWrites), ReasonKind::unconfined},
      {"purge: must be run as root", ReasonKind::tool_failed},
      {"", ReasonKind::tool_failed},
  };
  for (const auto& c : cases) {
    FailureReason reason = tool_failure_reason("/usr/sbin/purge", c.error);
    EXPECT_EQ(reason.kind, c.kind) << c.error;
    // The tool is named by its path's last component, so "/usr/sbin/purge" becomes "purge", and a
    // bare "qlmanage" stays as given.
    EXPECT_EQ(reason.tool, "purge");
  }
  EXPECT_EQ(tool_failure_reason("qlmanage", "").tool, "qlmanage");
}

}  // namespace
}  // namespace nimbra
