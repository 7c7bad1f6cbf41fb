// The login keychain's generic passwords, reached only through the system's command-line tool
// (macOS: /usr/bin/security; Linux: secret-tool). A secret travels on the tool's standard
// input, never in its arguments. What a run's exit means is told apart here, because each
// tool says "no such item" in its own way.
//
//   KeychainRun run = keychain_find_run("Nimbra Pro", "openrouter_api_key");
//   auto exit = run_child({system_path(run.tool), run.args, run.input});
//   KeychainFind found = keychain_find_outcome(*exit);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child.h"

namespace nimbra::platform {

struct KeychainRun {
  std::string_view tool;  // a nimbra::tools path; run it at system_path(tool)
  std::vector<std::string> args;
  std::optional<std::string> input;
};

// What a lookup found: the tool's raw output (the secret), no item, or the tool's failure text.
struct KeychainFind {
  enum class Kind { found, missing, failed } kind = Kind::missing;
  std::string text;
};

KeychainRun keychain_store_run(std::string_view service, std::string_view account, std::string_view secret);
KeychainRun keychain_find_run(std::string_view service, std::string_view account);
KeychainRun keychain_delete_run(std::string_view service, std::string_view account);

// Failure texts; nothing when the run did what was asked. Deleting an item that is not there
// succeeds.
std::optional<std::string> keychain_store_failure(const ChildExit& exit);
KeychainFind keychain_find_outcome(const ChildExit& exit);
std::optional<std::string> keychain_delete_failure(const ChildExit& exit);

}  // namespace nimbra::platform
