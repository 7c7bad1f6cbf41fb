/*
 * Checks parse_pid_lines against a table of pgrep outputs: lines of ids, with blanks, a carriage
 * return or empty lines around them, give the ids in order, and anything else gives no answer.
 */
#include "engine/core/pid_list.h"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

using Pids = std::optional<std::vector<std::string>>;

TEST(PidLines, OnlyLinesOfProcessIdsAreAnAnswer) {
  // 4294967295 is the largest id taken; 4294967296, one more, and 0 give nothing.
  const std::vector<std::pair<std::string, Pids>> table = {
      {"412\n", std::vector<std::string>{"412"}},
      {"412\n97\n", std::vector<std::string>{"412", "97"}},
      {"  412 \r\n\n97", std::vector<std::string>{"412", "97"}},
      {"4294967295\n", std::vector<std::string>{"4294967295"}},
      // Anything else is no reading of pgrep: never a process to signal.
      {"", std::nullopt},
      {" \n\n", std::nullopt},
      {"abc\n", std::nullopt},
      {"412\nabc\n", std::nullopt},
      {"12 34\n", std::nullopt},
      {"-1\n", std::nullopt},
      {"+2\n", std::nullopt},
      {"0\n", std::nullopt},
      {"4294967296\n", std::nullopt},
      {"pgrep: illegal option -- x\n", std::nullopt},
  };
  // The input text is printed with a failure to name the case.
  for (const auto& [text, want] : table) EXPECT_EQ(parse_pid_lines(text), want) << text;
}

}  // namespace
}  // namespace nimbra
