/*
 * Takes the interpreter path after "#!" from a program's first bytes, returning it only when it is
 * absolute.
 */
#include "engine/core/script_head.h"

namespace nimbra {

std::optional<std::string> script_interpreter(std::string_view head) {
  // Bytes past kScriptHeadBytes are ignored, so a path running beyond them is cut short.
  if (head.size() > kScriptHeadBytes) head = head.substr(0, kScriptHeadBytes);
  if (!head.starts_with("#!")) return std::nullopt;
  std::size_t at = 2;
  while (at < head.size() && (head[at] == ' ' || head[at] == '\t')) ++at;
  std::size_t end = at;
  while (end < head.size() && head[end] != ' ' && head[end] != '\t' && head[end] != '\n' && head[end] != '\0') ++end;
  std::string_view path = head.substr(at, end - at);
  // An empty path, as in "#! \n", or a relative one gives nothing.
  if (!path.starts_with('/')) return std::nullopt;
  return std::string(path);
}

}  // namespace nimbra
