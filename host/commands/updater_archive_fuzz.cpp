// libFuzzer harness: the update archive's header listing and the unpack plan on any bytes
// (tar or gzip-compressed tar); a plan must never keep an absolute path or "..".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/commands/updater_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto entries = nimbra::host::list_archive(bytes);
  if (!entries) return 0;
  auto plan = nimbra::host::plan_unpack(*entries);
  if (!plan) return 0;
  for (const auto& e : plan->entries) {
    if (!e.path.empty() && e.path.front() == '/') std::abort();
    std::string_view rest = e.path;
    while (!rest.empty()) {
      std::size_t slash = rest.find('/');
      if (rest.substr(0, slash) == "..") std::abort();
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
  }
  return 0;
}
