#include "engine/core/tool_presence.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/system_roots.h"
#include "engine/core/text.h"

namespace nimbra {

namespace {
std::string_view name_of(std::string_view program) {
  const auto slash = program.rfind('/');
  return slash == std::string_view::npos ? program : program.substr(slash + 1);
}
}  // namespace

bool program_absent(const std::string& path) {
  struct stat st{};
  if (reads::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (errno != ENOENT && errno != ENOTDIR) return false;
  // A link whose target is gone (or on a volume not mounted) is still an entry someone put
  // where the program goes: running it tells what is wrong, "not installed" would hide it.
  if (reads::lstat(path.c_str(), &st) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

std::optional<std::string> first_present(std::initializer_list<std::string_view> candidates) {
  for (auto candidate : candidates) {
    std::string path = system_path(candidate);
    if (!program_absent(path)) return path;
  }
  return std::nullopt;
}

namespace {
std::string text_of(std::string_view program, std::string_view what, std::string_view why) {
  why = trim(why);
  std::string text(name_of(program));
  if (!what.empty()) text += " " + std::string(what);
  return text + ": " + (why.empty() ? std::string("falhou sem explicação") : std::string(why));
}
}  // namespace

ToolFault ToolFault::of_run(std::string_view program, std::string_view what, std::string_view runner_error) {
  return {tool_failure_reason(program, runner_error), text_of(program, what, runner_error)};
}

ToolFault ToolFault::failed(std::string_view program, std::string_view what, std::string_view said) {
  return {{ReasonKind::tool_failed, std::string(name_of(program))}, text_of(program, what, said)};
}

ToolFault ToolFault::unreadable(std::string_view program, std::string_view what) {
  return {unreadable_answer(program), text_of(program, what, kUnreadableAnswer)};
}

}  // namespace nimbra
