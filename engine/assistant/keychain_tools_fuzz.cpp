// The keychain tools' exits on arbitrary bytes: the first byte is the exit code (a signal when
// its top bit is set), the rest standard output and, after a form feed, standard error.
#include <cstdint>
#include <string_view>

#include "engine/assistant/keychain_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  if (size == 0) return 0;
  ProcessExit exit;
  exit.exited = (data[0] & 0x80) == 0;
  (exit.exited ? exit.code : exit.signal) = data[0] & 0x7f;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  auto cut = rest.find('\f');
  exit.out = std::string(rest.substr(0, cut));
  if (cut != std::string_view::npos) exit.err = std::string(rest.substr(cut + 1));
  for (auto tool : {platform::KeychainTool::security, platform::KeychainTool::secret_tool}) {
    (void)keychain_find_outcome(tool, exit);
    (void)keychain_store_failure(tool, exit);
    (void)keychain_delete_failure(tool, exit);
  }
  return 0;
}
