// Names read from the file system as bundle identifiers: the identifier shape, the vendor
// prefix, the plain-component check and the other-application claim.
#include <cstdint>
#include <string_view>

#include "engine/apps/app_paths.h"
#include "engine/apps/bundle_ids.h"
#include "engine/apps/uninstall_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)bundle_id_from_file_name(text, ".plist");
  (void)bundle_id_from_file_name(text, "");
  (void)vendor_prefix(text);
  (void)is_plain_component(text);
  InstalledIdSets sets;
  add_installed_id(sets, text.substr(0, text.size() / 2));
  (void)claimed_by_other_app(text, text.substr(0, text.size() / 3), sets);
  return 0;
}
