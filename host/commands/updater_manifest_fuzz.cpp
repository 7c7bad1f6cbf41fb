// libFuzzer harness: the update manifest reader on any text, against a fixed running
// version and target; an offered release must be newer and carry an https address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/commands/updater_manifest.h"
#include "host/commands/updater_version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto found = nimbra::host::read_manifest(text, "0.2.2", "linux-x86_64");
  if (found && *found) {
    const auto& release = **found;
    auto newer = nimbra::host::version_is_newer(release.version, "0.2.2");
    if (!newer || !*newer || !nimbra::host::is_https_url(release.url)) std::abort();
    (void)nimbra::host::update_info_json(release);
  }
  // The version reader alone, on the same bytes.
  if (auto v = nimbra::host::parse_version(text)) {
    if (nimbra::host::compare_versions(*v, *v) != 0) std::abort();
  }
  return 0;
}
