// Hands something over to the desktop through the system's opener (macOS `open`; the
// platform names the tool and its arguments) and answers whether the opener did its part.
// The opener's exit is waited for, what it prints never reaches our own outputs (a
// command's answer goes there), and its failure is an `io` record whose params name the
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

// The opener only passes the request on, so it ends at once; past this it counts as hung
// (and is ended with its group).
inline constexpr std::chrono::seconds kOpenerLimit{10};
// An application's opener may take longer to hand the bundle over: its end is waited for
// this long, and past it the start is taken as under way (a thread of the runner goes on
// waiting for it, up to kAppOpenerLimit).
inline constexpr std::chrono::seconds kAppOpenerSettle{5};
inline constexpr std::chrono::seconds kAppOpenerLimit{60};

// Runs the opener to its end within kOpenerLimit: null when it exited with status 0.
CoreResult<void> hand_over(const platform::ToolRun& run);

// Starts an application's opener: a failure to start it, or an end other than status 0
// within kAppOpenerSettle, is its failure; else null.
CoreResult<void> hand_over_app(const platform::ToolRun& run);

}  // namespace nimbra
