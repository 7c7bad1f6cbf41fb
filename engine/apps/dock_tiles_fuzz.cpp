// The Dock's exported preferences as the uninstall reads them: the property list, the
// tiles' file URLs, the removal and the XML written back (pgrep's output: pid_list_fuzz).
#include <cstdint>
#include <string_view>

#include "engine/apps/dock_tiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)file_url_path(text);
  if (auto prefs = parse_dock_prefs(text)) {
    auto copy = prefs->copy();
    (void)remove_dock_tiles(copy, "/Applications/Foo Bar.app");
    (void)copy.to_xml();
  }
  return 0;
}
