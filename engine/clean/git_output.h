// Readers of what git prints or keeps for worktrees: the porcelain worktree listing, the
// verbose prune's "Removing ..." lines, status line counts, a linked worktree's ".git"
// file, and the filter drivers a configuration names. Pure functions over text.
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

// `git worktree list --porcelain`: one entry per "worktree " line, in listing order. git
// lists at least the main worktree, so nothing comes back unless there is an entry and every
// "worktree " line holds an absolute path; lines this reader does not know (a later git's
// attributes) are passed over.
std::optional<std::vector<PorcelainWorktree>> parse_worktree_porcelain(std::string_view output);

// The worktree names of "Removing worktrees/<name>: <why>" lines, in output order.
std::vector<std::string> parse_worktree_prune_output(std::string_view output);

// Lines of `git status --porcelain` that are not blank.
std::uint32_t count_status_lines(std::string_view output);

// The "gitdir:" value of a ".git" file's text, trimmed (relative values as written).
std::optional<std::string> gitdir_value(std::string_view text);

// The filter drivers named in `git config --null --name-only --list` ("filter.<driver>.<key>"
// names, NUL after each): each driver once, in listing order.
std::vector<std::string> filter_driver_names(std::string_view names);

// Whether a configuration with these names (as above) can look different from a linked
// worktree: a conditional include ("includeif.<condition>.path") or per-worktree files.
bool config_varies_by_worktree(std::string_view names);

// The paths of the submodules (mode 160000 entries) of `git ls-files --stage -z`, in order.
std::vector<std::string> gitlink_paths(std::string_view output);

}  // namespace nimbra
