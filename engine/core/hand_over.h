// Hands something over to the desktop through the system's opener (macOS `open`; the
// platform names the tool and its arguments) and answers whether the opener did its part.
// The opener's exit is waited for a short while, what it prints never reaches our own
// outputs (a command's answer goes there), and its failure is an `io` record whose params name the
// tool and the reason's kind (`tool_unavailable`, `tool_failed`, `timed_out`) beside the
// detail, so that the interface can word it.
//
//   if (auto shown = hand_over(platform::reveal_run(path)); !shown) return err(shown.error());
//   auto started = hand_over_app(platform::open_app_run(bundle));  // answers once under way
#pragma once

#include <chrono>

#include "engine/core/error.h"
#include "platform/opener.h"

namespace nimbra {

// The opener hands the request over and ends, or stays in the foreground with what it
// opened (a handler of the desktop): its end is waited for this long, and one still
// running then has the request under way and is left running. What it starts is never
// ended here: it runs apart from the groups the runner ends (engine/core/runner.h).
inline constexpr std::chrono::seconds kOpenerSettle{3};
// An application's opener may take longer to hand the bundle over.
inline constexpr std::chrono::seconds kAppOpenerSettle{5};

// Runs the opener: a failure to start it, or an end other than status 0 within
// kOpenerSettle, is its failure; else null.
CoreResult<void> hand_over(const platform::ToolRun& run);

// The same for an application's opener, within kAppOpenerSettle.
CoreResult<void> hand_over_app(const platform::ToolRun& run);

}  // namespace nimbra
