// A program's first bytes: an interpreter found is an absolute path taken from the head,
// with no blank, line end or NUL in it.
#include <cstdint>
#include <string_view>

#include "engine/core/script_head.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  const std::string_view head(reinterpret_cast<const char*>(data), size);
  auto path = script_interpreter(head);
  if (!path) return 0;
  if (path->empty() || path->front() != '/' || path->size() + 2 > kScriptHeadBytes) __builtin_trap();
  if (path->find_first_of(std::string_view(" \t\n\0", 4)) != std::string::npos) __builtin_trap();
  if (head.substr(0, kScriptHeadBytes).find(*path) == std::string_view::npos) __builtin_trap();
  return 0;
}
