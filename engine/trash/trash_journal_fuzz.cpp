// The trash journal reader on arbitrary bytes, and its writer on what was read.
#include <cstdint>
#include <string_view>

#include "engine/trash/trash_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto journal = nimbra::read_trash_journal(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!journal) return 0;
  // What was read reads back the same from the writer's lines.
  std::string text = nimbra::journal_header_line(journal->source);
  for (const auto& move : journal->moves) text += nimbra::journal_move_line(move);
  auto again = nimbra::read_trash_journal(text);
  if (!again || again->source != journal->source || again->moves != journal->moves) __builtin_trap();
  return 0;
}
