/*
 * Probes whether bwrap can build a sandbox here: a read-only bind of / with every namespace
 * unshared, running `true`.
 */
#include "host/shell/web_sandbox.h"

#include <chrono>

#include "base/system_roots.h"
#include "engine/core/runner.h"

namespace nimbra::host {

bool web_sandbox_usable() {
  CommandSpec probe{system_path(tools::bwrap),
                    {"--ro-bind", "/", "/", "--unshare-all", "--dev", "/dev", "--proc", "/proc", "true"},
                    {},
                    {}};
  auto run = run_with_timeout(probe, std::chrono::seconds(5));
  return run && run->success;
}

}  // namespace nimbra::host
