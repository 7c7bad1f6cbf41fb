// The undo-history file reader on arbitrary bytes, and its writer on what was read.
#include <cstdint>
#include <string_view>

#include "engine/trash/history.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto history = nimbra::read_trash_history(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!history) return 0;
  // The file's direct writer and the value tree agree on whatever was read.
  if (nimbra::trash_history_text(history->sessions) != nimbra::to_pretty_json(nimbra::to_json(*history)))
    __builtin_trap();
  return 0;
}
