// pgrep's answer read strictly: one process id per line, nothing else. A pgrep that exits
// with 0 found at least one process, so an answer without an id is no answer either.
//
//   auto pids = parse_pid_lines(out);   // {"412"}; nothing for "abc\n", "" or "412 x\n"
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

// The ids in order: each line, blanks around it aside, a decimal number from 1 to
// 4,294,967,295 without sign; blank lines are passed over. Nothing when any line is
// something else or no line holds an id.
std::optional<std::vector<std::string>> parse_pid_lines(std::string_view text);

}  // namespace nimbra
