// Homebrew's JSON list of outdated casks, and the updates made of it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/apps/app_updates.h"
#include "engine/apps/brew_outdated.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  auto casks = parse_brew_outdated(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!casks) return 0;
  for (const auto& update : cask_updates(*casks))
    if (update.name.empty() || *update.command != "brew upgrade --cask " + update.name) std::abort();
  return 0;
}
