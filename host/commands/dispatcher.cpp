/*
 * Routes a named command with JSON arguments to its table entry and sends the outcome through the
 * reply callback. The entry's kind picks where it runs: inline_call and sync on the caller's
 * thread, in_order queued on the keychain or menu-bar SerialLane, async_no_pool spawned on the
 * runtime, and async prepared on a spawned task and then run through run_blocking. Each command
 * function or prepared job gets a fresh CommandContext sharing hooks_ and keep_in_menu_bar_,
 * inside a PropertyListReadOnce. An entry lacking the function its kind needs aborts the process.
 */
#include "host/commands/dispatcher.h"

#include <cstdio>
#include <cstdlib>

#include "engine/core/property_list.h"
#include "host/commands/command.h"
#include "host/commands/runtime.h"

namespace nimbra::host {
namespace {

// Linear scan that returns the first match, so a duplicated name resolves to the earlier entry;
// nullptr when none matches.
const CommandEntry* find_command(std::string_view name) {
  for (const CommandEntry& entry : command_table())
    if (entry.name == name) return &entry;
  return nullptr;
}

// An empty reply drops the answer; success sends true with the value's JSON text, failure sends
// false with the error's JSON text.
void send(const Reply& reply, const Answer& answer) {
  if (!reply) return;
  if (answer)
    reply(true, to_json_text(*answer));
  else
    reply(false, to_json_text(answer.error()));
}

// A table entry without the function of its kind breaks the table, not the call.
[[noreturn]] void broken_entry(std::string_view name) {
  std::fprintf(stderr, "command %.*s has no function for its kind\n", static_cast<int>(name.size()),
               name.data());
  std::abort();
}

}  // namespace

// Two separate lanes, so keychain commands and menu-bar commands each stay in order without
// waiting on the other kind.
Dispatcher::Dispatcher(HostHooks hooks)
    : hooks_(std::move(hooks)),
      keychain_lane_(std::make_unique<SerialLane>()),
      menu_bar_lane_(std::make_unique<SerialLane>()),
      runtime_(std::make_unique<Runtime>()) {}

// Tasks still reach the runtime through runtime_ until the last one is done.
Dispatcher::~Dispatcher() { runtime_->wait_until_quiet(); }

std::atomic<bool>& Dispatcher::keep_in_menu_bar() { return keep_in_menu_bar_; }

void Dispatcher::dispatch(std::string name, std::string args_json, Reply reply) {
  const CommandEntry* entry = find_command(name);
  if (!entry) {
    // An unknown name is answered through the same reply rather than dropped.
    send(reply, reject_text("Command " + name + " not found"));
    return;
  }
  switch (entry->kind) {
    case CommandKind::inline_call:
    case CommandKind::sync: {
      if (!entry->run) broken_entry(entry->name);
      CommandContext ctx{hooks_, keep_in_menu_bar_};
      PropertyListReadOnce read_once;  // each command reads a list once, however often met
      send(reply, entry->run(Args(std::move(name), args_json), ctx));
      return;
    }
    case CommandKind::in_order: {
      if (!entry->run || entry->lane == Lane::none) broken_entry(entry->name);
      // Lane::none is refused above, so any lane other than keychain maps to the menu-bar lane.
      SerialLane& lane = entry->lane == Lane::keychain ? *keychain_lane_ : *menu_bar_lane_;
      // The task reads hooks_ and keep_in_menu_bar_ through this after dispatch has already
      // returned.
      runtime_->spawn_in_order(lane, [this, entry, name = std::move(name), args_json = std::move(args_json),
                                      reply = std::move(reply)]() mutable {
        CommandContext ctx{hooks_, keep_in_menu_bar_};
        PropertyListReadOnce read_once;
        send(reply, entry->run(Args(std::move(name), args_json), ctx));
      });
      return;
    }
    case CommandKind::async_no_pool:
      if (!entry->run) broken_entry(entry->name);
      runtime_->spawn([this, entry, name = std::move(name), args_json = std::move(args_json),
                       reply = std::move(reply)]() mutable {
        CommandContext ctx{hooks_, keep_in_menu_bar_};
        PropertyListReadOnce read_once;
        send(reply, entry->run(Args(std::move(name), args_json), ctx));
      });
      return;
    case CommandKind::async:
      if (!entry->prepare) broken_entry(entry->name);
      runtime_->spawn([this, entry, name = std::move(name), args_json = std::move(args_json),
                       reply = std::move(reply)]() mutable {
        CommandContext ctx{hooks_, keep_in_menu_bar_};
        // Argument parsing runs here on the spawned task; a failed prepare is answered with its
        // text and starts no blocking job.
        Prepared job = entry->prepare(Args(std::move(name), args_json), ctx);
        if (!job) {
          send(reply, reject_text(std::move(job).error()));
          return;
        }
        runtime_->run_blocking<CoreResult<Json>>(
            [job = std::move(*job)] {
              PropertyListReadOnce read_once;
              return job();
            },
            [reply = std::move(reply)](CoreResult<Json> result) {
              // The completion turns a successful Json into an Answer and a core error into a
              // rejection via reject_error.
              send(reply, result ? Answer(std::move(*result)) : reject_error(result.error()));
            });
      });
      return;
  }
}

}  // namespace nimbra::host
