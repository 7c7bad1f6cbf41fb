// The clean-target catalogue and the cache scan.
#include "engine/clean/cache_scan.h"
#include "engine/clean/catalogue.h"
#include "engine/core/whitelist.h"
#include "host/commands/commands.h"

namespace nimbra::host::cmd {

Answer list_targets(const Args&, CommandContext&) { return answer(to_json(clean_targets())); }

Prepared scan_caches(const Args&, CommandContext&) {
  return BlockingJob([] { return to_answer(nimbra::scan_caches()); });
}

Prepared scan_caches_with_whitelist(const Args& args, CommandContext&) {
  auto wl = arg_with<Whitelist>(args, "wl", deserialize_whitelist);
  if (!wl) return err(wl.error());
  return BlockingJob([wl = std::move(*wl)] {
    return to_answer(nimbra::scan_caches_with_whitelist(wl));
  });
}

}  // namespace nimbra::host::cmd
