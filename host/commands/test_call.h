// Test helper: one call through a dispatcher, waited for.
#pragma once

#include <future>
#include <string>

#include "host/commands/dispatcher.h"

namespace nimbra::host {

struct CallResult {
  bool ok = false;
  std::string json;
};

inline CallResult call(Dispatcher& d, std::string name, std::string args = "{}") {
  auto promise = std::make_shared<std::promise<CallResult>>();
  auto future = promise->get_future();
  d.dispatch(std::move(name), std::move(args),
             [promise](bool ok, std::string json) { promise->set_value({ok, std::move(json)}); });
  return future.get();
}

}  // namespace nimbra::host
