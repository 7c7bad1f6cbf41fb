// Self-update state: the update found by a check and waiting to be installed. The run
// step creates it empty before any call can arrive; the update commands share it.
#pragma once

#include <mutex>
#include <optional>

#include "engine/core/json.h"

namespace nimbra::host {

struct PendingUpdate {
  std::mutex mutex;
  std::optional<Json> update;  // the manifest entry of the found update
};

}  // namespace nimbra::host
