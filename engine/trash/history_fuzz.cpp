// The undo-history file reader on arbitrary bytes.
#include <cstdint>
#include <string_view>

#include "engine/trash/history.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto history = nimbra::read_trash_history(std::string_view(reinterpret_cast<const char*>(data), size));
  if (history) (void)nimbra::to_json(*history);
  return 0;
}
