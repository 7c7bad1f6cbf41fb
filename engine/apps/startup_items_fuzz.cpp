// Launch agent property lists as found in the user's folder: the enabled test (of the text,
// and of any form, a binary list among them) and the switch, which must always read back in
// the state it was asked for.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/apps/startup_items.h"
#include "engine/core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool enabled = launch_agent_text_enabled(text);
  // XML text is read as the switch edits it, whatever else reads it.
  const auto state = launch_agent_enabled(text);
  if (!text.starts_with("bplist") && is_valid_utf8(text) && state != enabled) std::abort();
  for (bool wanted : {false, true}) {
    auto next = switch_launch_agent_text(text, wanted);
    if (!next) continue;
    if (launch_agent_text_enabled(*next) != wanted) std::abort();
    if (wanted == enabled && *next != text) std::abort();  // a second switch changes nothing
  }
  return 0;
}
