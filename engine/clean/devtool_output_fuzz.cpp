// The developer tools' outputs on arbitrary bytes: every reader takes the whole input.
#include <cstdint>
#include <string_view>

#include "engine/clean/devtool_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)parse_size_text(text);
  (void)parse_simctl_unavailable(text);
  // Text without a line of brew's own is never read as an answer.
  if (auto brew = parse_brew_cleanup(text); brew.readable && !brew.names.empty() && text.find("Would remove: ") == std::string_view::npos)
    __builtin_trap();
  (void)parse_docker_df(text);
  // Only docker's table, with its header first, is its answer.
  if (is_docker_df_table(text) && text.find("RECLAIMABLE") == std::string_view::npos) __builtin_trap();
  if (is_count_objects_answer(text) && text.find("size-pack: ") == std::string_view::npos) __builtin_trap();
  return 0;
}
