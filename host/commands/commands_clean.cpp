// The clean-target catalogue and the cache scan.
#include "engine/clean/cache_scan.h"
#include "engine/clean/catalogue.h"
#include "engine/core/whitelist.h"
#include "host/commands/commands.h"

namespace nimbra::host::cmd {

Answer list_targets(const Args&, CommandContext&) { return answer(list_targets_json()); }

Prepared scan_caches(const Args&, CommandContext&) {
  return BlockingJob([] { return to_answer(nimbra::scan_caches(), target_scans_json); });
}

Prepared scan_caches_with_whitelist(const Args& args, CommandContext&) {
  auto wl = arg_with<Whitelist>(args, "wl", deserialize_whitelist);
  if (!wl) return err(wl.error());
  return BlockingJob([wl = std::move(*wl)] {
    return to_answer(nimbra::scan_caches_with_whitelist(wl), target_scans_json);
  });
}

}  // namespace nimbra::host::cmd
