// git's worktree listing, prune output, status, ".git" and "commondir" file text,
// configuration names (as listed, with their scopes, and a configuration file's own text)
// staged index entries and `git version`'s answer on arbitrary bytes: a worktree listing read is never empty and
// names absolute paths only, none holding a NUL; a common folder's name holds no NUL.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/clean/git_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto listed = parse_worktree_porcelain(text)) {
    if (listed->empty()) __builtin_trap();
    for (const auto& entry : *listed)
      if (!entry.path.starts_with("/") || entry.path.find('\0') != std::string::npos) __builtin_trap();
  }
  (void)parse_worktree_prune_output(text);
  (void)count_status_lines(text);
  (void)gitdir_value(text);
  if (commondir_value(text).find('\0') != std::string::npos) __builtin_trap();
  (void)filter_driver_names(text);
  (void)config_varies_by_worktree(text);
  (void)config_file_filter_drivers(text);
  (void)shared_config_names(text);
  (void)gitlink_paths(text);
  if (auto release = parse_git_version(text))
    if (release->major > 999'999 || release->minor > 999'999) __builtin_trap();
  return 0;
}
