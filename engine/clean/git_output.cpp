#include "engine/clean/git_output.h"

#include <algorithm>

#include "engine/core/text.h"

namespace nimbra {
namespace {

template <class Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    fn(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

// Each NUL-terminated record of `text` (the last one may lack its NUL).
template <typename Fn>
void for_each_record(std::string_view text, Fn&& fn) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string_view::npos) end = text.size();
    fn(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::optional<std::vector<PorcelainWorktree>> parse_worktree_porcelain(std::string_view output) {
  std::vector<PorcelainWorktree> out;
  bool readable = true;
  // Each attribute ends at a NUL: a path or a lock's reason may hold line feeds of its own.
  for_each_record(output, [&](std::string_view line) {
    if (line.starts_with("worktree ")) {
      if (out.empty() && !line.substr(9).starts_with("/")) readable = false;
      out.push_back({});
      out.back().path = std::string(line.substr(9));
      return;
    }
    if (out.empty()) return;
    PorcelainWorktree& entry = out.back();
    if (line.starts_with("HEAD ")) {
      entry.head = std::string(line.substr(5));
    } else if (line.starts_with("branch ")) {
      std::string_view branch = line.substr(7);
      if (branch.starts_with("refs/heads/")) branch.remove_prefix(11);
      entry.branch = std::string(branch);
    } else if (line == "bare") {
      entry.bare = true;
    } else if (line == "locked" || line.starts_with("locked ")) {
      entry.locked = true;
    } else if (line == "prunable" || line.starts_with("prunable ")) {
      entry.prunable = true;
    }
  });
  if (!readable || out.empty()) return std::nullopt;
  return out;
}

std::vector<std::string> parse_worktree_prune_output(std::string_view output) {
  std::vector<std::string> names;
  for_each_line(output, [&](std::string_view raw) {
    std::string_view line = trim(raw);
    if (!line.starts_with("Removing ")) return;
    std::string_view rest = line.substr(9);
    rest = rest.substr(0, rest.find(':'));
    while (rest.starts_with("worktrees/")) rest.remove_prefix(10);
    names.emplace_back(rest);
  });
  return names;
}

std::uint32_t count_status_lines(std::string_view output) {
  std::uint32_t n = 0;
  for_each_line(output, [&](std::string_view line) {
    if (!trim(line).empty() && n < UINT32_MAX) ++n;
  });
  return n;
}

std::optional<std::string> gitdir_value(std::string_view text) {
  std::optional<std::string> value;
  for_each_line(text, [&](std::string_view line) {
    if (!value && line.starts_with("gitdir:")) value = std::string(trim(line.substr(7)));
  });
  return value;
}

std::string commondir_value(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

std::vector<std::string> filter_driver_names(std::string_view names) {
  std::vector<std::string> drivers;
  std::size_t start = 0;
  while (start < names.size()) {
    std::size_t end = names.find('\0', start);
    if (end == std::string_view::npos) end = names.size();
    std::string_view name = names.substr(start, end - start);
    start = end + 1;
    // The section is matched without regard to case, as git does; the driver is what lies
    // between it and the last dot (it may hold dots of its own).
    if (name.size() < 7 || ascii_lower(name.substr(0, 7)) != "filter.") continue;
    std::string_view rest = name.substr(7);
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) continue;
    std::string driver(rest.substr(0, dot));
    if (std::find(drivers.begin(), drivers.end(), driver) == drivers.end()) drivers.push_back(std::move(driver));
  }
  return drivers;
}

bool config_varies_by_worktree(std::string_view names) {
  bool varies = false;
  for_each_record(names, [&](std::string_view name) {
    const std::string lower = ascii_lower(name);
    if (lower.starts_with("includeif.") || lower == "extensions.worktreeconfig") varies = true;
  });
  return varies;
}

namespace {

// The white space git skips before a name or a header (its own narrow set and a little
// more: what git would refuse instead only leads this reader to look further).
bool config_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool section_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

std::optional<std::vector<std::string>> config_file_filter_drivers(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // git skips a byte-order mark
  std::vector<std::string> drivers;
  std::size_t i = 0;
  const std::size_t n = text.size();
  // Where a header may start: at a line's start, after white space, and right after
  // another header on the same line. Anything else on a line is a name with its value,
  // or a comment, to the line's end. A value continued on the next line (a backslash at
  // the end) is not followed: its next line is read as a line of its own, which at worst
  // finds a header git would not see.
  while (i < n) {
    const char c = text[i];
    if (c == '\n' || config_space(c)) {
      ++i;
      continue;
    }
    if (c != '[') {
      const std::size_t nl = text.find('\n', i);
      i = nl == std::string_view::npos ? n : nl + 1;
      continue;
    }
    ++i;
    std::size_t start = i;
    while (i < n && section_name_char(text[i])) ++i;
    const std::string section = ascii_lower(text.substr(start, i - start));
    if (section.empty() || section.find('.') != std::string::npos) return std::nullopt;
    std::optional<std::string> sub;
    if (i < n && (text[i] == ' ' || text[i] == '\t')) {
      while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (i >= n || text[i] != '"') return std::nullopt;
      ++i;
      sub.emplace();
      for (;;) {
        if (i >= n || text[i] == '\n') return std::nullopt;
        char d = text[i++];
        if (d == '"') break;
        if (d == '\\') {
          if (i >= n || text[i] == '\n') return std::nullopt;
          d = text[i++];
        }
        sub->push_back(d);
      }
    }
    if (i >= n || text[i] != ']') return std::nullopt;
    ++i;
    if (section == "include" || section == "includeif" || section == "extensions") return std::nullopt;
    if (section == "filter" && sub && std::find(drivers.begin(), drivers.end(), *sub) == drivers.end())
      drivers.push_back(*sub);
  }
  return drivers;
}

std::optional<std::string> shared_config_names(std::string_view output) {
  std::string names;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t scope_end = output.find('\0', start);
    if (scope_end == std::string_view::npos) return std::nullopt;
    const std::string_view scope = output.substr(start, scope_end - start);
    if (scope != "system" && scope != "global" && scope != "command") return std::nullopt;
    const std::size_t name_end = output.find('\0', scope_end + 1);
    if (name_end == std::string_view::npos) return std::nullopt;
    names.append(output.substr(scope_end + 1, name_end - scope_end));
    start = name_end + 1;
  }
  return names;
}

std::vector<std::string> gitlink_paths(std::string_view output) {
  std::vector<std::string> paths;
  for_each_record(output, [&](std::string_view record) {
    // "<mode> <object> <stage>\t<path>"
    const std::size_t tab = record.find('\t');
    if (tab == std::string_view::npos || !record.starts_with("160000 ")) return;
    paths.emplace_back(record.substr(tab + 1));
  });
  return paths;
}

std::optional<GitRelease> parse_git_version(std::string_view output) {
  constexpr std::string_view kHead = "git version ";
  std::string_view text = output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (!text.starts_with(kHead) || text.find('\n') != std::string_view::npos) return std::nullopt;
  text.remove_prefix(kHead.size());
  // A number of at most six digits: no release of git is numbered further.
  auto number = [&text]() -> std::optional<unsigned> {
    std::size_t n = 0;
    while (n < text.size() && n < 7 && text[n] >= '0' && text[n] <= '9') ++n;
    if (n == 0 || n > 6) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < n; ++i) value = value * 10 + static_cast<unsigned>(text[i] - '0');
    text.remove_prefix(n);
    return value;
  };
  auto major = number();
  if (!major || !text.starts_with('.')) return std::nullopt;
  text.remove_prefix(1);
  auto minor = number();
  if (!minor) return std::nullopt;
  if (!text.empty() && text.front() != '.' && text.front() != ' ' && text.front() != '-') return std::nullopt;
  return GitRelease{*major, *minor};
}

}  // namespace nimbra
