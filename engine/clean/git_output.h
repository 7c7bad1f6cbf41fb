// Readers of what git prints or keeps for worktrees: the porcelain worktree listing (-z), the
// verbose prune's "Removing ..." lines, status line counts, a linked worktree's ".git"
// file, the filter drivers a configuration names (as git lists it, or from a configuration
// file's own text). Pure functions over text.
//
//   auto entries = parse_worktree_porcelain(listing);     // the main worktree first
//   auto names = parse_worktree_prune_output(out + "\n" + err);   // {"feature-x"}
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

struct PorcelainWorktree {
  std::string path;
  std::optional<std::string> head;
  std::optional<std::string> branch;  // without "refs/heads/"
  bool bare = false;
  bool locked = false;
  bool prunable = false;
  bool operator==(const PorcelainWorktree&) const = default;
};

// `git worktree list --porcelain -z`: each attribute ends at a NUL (an empty one between
// entries), so a path holding a line feed stays one path. One entry per "worktree "
// attribute, in listing order. git lists at least the main worktree, so nothing comes back
// unless there is an entry and the first holds an absolute path; a linked one is listed as
// its record's "gitdir" says, so a relative path there is kept as written (a record not
// read, never a place to look up); attributes this reader does not know (a later git's)
// are passed over.
std::optional<std::vector<PorcelainWorktree>> parse_worktree_porcelain(std::string_view output);

// The worktree names of "Removing worktrees/<name>: <why>" lines, in output order.
std::vector<std::string> parse_worktree_prune_output(std::string_view output);

// Lines of `git status --porcelain` that are not blank.
std::uint32_t count_status_lines(std::string_view output);

// The "gitdir:" value of a ".git" file's text, trimmed (relative values as written).
std::optional<std::string> gitdir_value(std::string_view text);

// The folder a git folder's "commondir" file names, as git reads it: the text up to a NUL,
// line ends at its end dropped (relative values as written; empty: the git folder itself).
std::string commondir_value(std::string_view text);

// The filter drivers named in `git config --null --name-only --list` ("filter.<driver>.<key>"
// names, NUL after each): each driver once, in listing order.
std::vector<std::string> filter_driver_names(std::string_view names);

// Whether a configuration with these names (as above) can look different from a linked
// worktree: a conditional include ("includeif.<condition>.path") or per-worktree files.
bool config_varies_by_worktree(std::string_view names);

// The filter drivers a git configuration file's text names in its section headers
// ("[filter \"<driver>\"]"), each once in order, read as git reads them. Nothing when the
// text holds what this reader leaves to git: an include of another file (plain or
// conditional), an "[extensions]" section (per-worktree files), an old-style
// "[section.sub]" header, a header git would refuse, or a NUL byte.
std::optional<std::vector<std::string>> config_file_filter_drivers(std::string_view text);

// `git config --null --name-only --list --show-scope` run outside any repository: the
// names as `--list` gives them (NUL after each). Nothing when an entry comes from a
// repository's own files (scope "local" or "worktree", or one git cannot name) or the
// output breaks off inside a record.
std::optional<std::string> shared_config_names(std::string_view output);

// The release `git version` names ("git version 2.39.5", "git version 2.39.5 (Apple
// Git-154)", "git version 2.45.0.windows.1"): its major and minor numbers. Nothing for any
// other text.
struct GitRelease {
  unsigned major = 0;
  unsigned minor = 0;
  auto operator<=>(const GitRelease&) const = default;
};
std::optional<GitRelease> parse_git_version(std::string_view output);

// The paths of the submodules (mode 160000 entries) of `git ls-files --stage -z`, in order.
std::vector<std::string> gitlink_paths(std::string_view output);

}  // namespace nimbra
