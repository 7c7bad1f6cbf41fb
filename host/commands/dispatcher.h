// The command dispatcher: every call of the web interface (a command name and its JSON
// arguments) goes through `dispatch`, which answers it exactly once through its Reply.
// To add a command: write its function in its family's file (host/commands_<family>.cpp, shape in
// host/command.h), declare it in host/commands.h, and give it its one line in host/command_table.cpp.
//
//   Dispatcher d(hooks);
//   d.dispatch("trash_history", "{}", [](bool ok, std::string json) { ... });
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/json.h"

namespace nimbra::host {

// ok=true: json_text is the answer; ok=false: json_text is the rejection value as JSON
// (an error object for engine commands, a JSON string for plain-text rejections).
// May be called from any thread.
using Reply = std::function<void(bool ok, std::string json_text)>;

struct HostHooks {  // filled by the shell; empty functions are no-ops
  // Called from any thread (the disk map's progress comes from its scan).
  std::function<void(std::string_view event, std::string json_payload)> emit_event;
  // Called from a worker, one call at a time and in the order the labels came; it measures
  // the figures it shows (tools among them) before it hands the texts to the main thread.
  std::function<void(const nimbra::Json& labels)> set_tray_labels;
};

struct CommandEntry;
class Runtime;
class SerialLane;

class Dispatcher {
 public:
  explicit Dispatcher(HostHooks hooks);
  // Waits for every call still running, so each one is answered.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Call from the main thread. Inline and sync commands answer before it returns; the others
  // (every command that runs a program among them) answer later from a worker. A name that is not a command (exact, case-sensitive) is
  // rejected with "Command <name> not found".
  void dispatch(std::string name, std::string args_json, Reply reply);
  std::atomic<bool>& keep_in_menu_bar();

 private:
  HostHooks hooks_;
  std::atomic<bool> keep_in_menu_bar_{false};
  std::unique_ptr<SerialLane> keychain_lane_;
  std::unique_ptr<SerialLane> menu_bar_lane_;
  std::unique_ptr<Runtime> runtime_;  // last member: joined before the rest goes
};

// Every command the dispatcher knows, in the product's command order.
std::span<const CommandEntry> command_table();

}  // namespace nimbra::host
