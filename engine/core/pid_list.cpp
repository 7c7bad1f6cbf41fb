/*
 * Reads pgrep output into process ids kept as the text of each line, and refuses the whole answer
 * when any non-blank line is not such an id.
 */
#include "engine/core/pid_list.h"

#include "engine/core/text.h"

namespace nimbra {

std::optional<std::vector<std::string>> parse_pid_lines(std::string_view text) {
  std::vector<std::string> pids;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.empty()) continue;
    // Digits only and at most ten of them, checked before parse_u64: so "+2", "-1" and "12 34" are
    // refused, and no number can reach past 64 bits.
    if (line.size() > 10 || line.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    auto value = parse_u64(line);
    if (!value || *value == 0 || *value > 0xFFFFFFFFull) return std::nullopt;
    pids.emplace_back(line);
  }
  if (pids.empty()) return std::nullopt;
  return pids;
}

}  // namespace nimbra
