// How the two keychain tools are driven and read, as pure functions over the runner's
// result, so both can be checked on any machine; platform::keychain_tool() names the one of
// this system. A secret travels on the tool's standard input, never in its arguments, and
// each tool says "no such item" in its own way.
//
//   KeychainRun run = keychain_find_run(platform::keychain_tool(), "Nimbra Pro", "openrouter_api_key");
//   auto exit = run_to_exit({system_path(run.tool), run.args, {}, {}}, kKeychainToolLimit, run.input);
//   KeychainFind found = keychain_find_outcome(platform::keychain_tool(), *exit);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/runner.h"
#include "platform/keychain.h"

namespace nimbra {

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

// The runs and readings of the given tool. Failure texts; nothing when the run did what was
// asked. Deleting an item that is not there succeeds.
KeychainRun keychain_store_run(platform::KeychainTool tool, std::string_view service, std::string_view account,
                               std::string_view secret);
KeychainRun keychain_find_run(platform::KeychainTool tool, std::string_view service, std::string_view account);
KeychainRun keychain_delete_run(platform::KeychainTool tool, std::string_view service, std::string_view account);
std::optional<std::string> keychain_store_failure(platform::KeychainTool tool, const ProcessExit& exit);
KeychainFind keychain_find_outcome(platform::KeychainTool tool, const ProcessExit& exit);
std::optional<std::string> keychain_delete_failure(platform::KeychainTool tool, const ProcessExit& exit);

namespace keychain_tools {

// security: the line for its interactive mode carries the secret on standard input; the
// caller has checked that no value can leave its quotes. Exit 44 is "item not found".
namespace security {
inline constexpr int kItemNotFound = 44;
KeychainRun store_run(std::string_view service, std::string_view account, std::string_view secret);
KeychainRun find_run(std::string_view service, std::string_view account);
KeychainRun delete_run(std::string_view service, std::string_view account);
std::optional<std::string> store_failure(const ProcessExit& exit);
KeychainFind find_outcome(const ProcessExit& exit);
std::optional<std::string> delete_failure(const ProcessExit& exit);
}  // namespace security

// secret-tool: `store` reads the secret from standard input; `lookup` exits 1 with nothing
// on standard error when there is no item.
namespace secret_tool {
KeychainRun store_run(std::string_view service, std::string_view account, std::string_view secret);
KeychainRun find_run(std::string_view service, std::string_view account);
KeychainRun delete_run(std::string_view service, std::string_view account);
std::optional<std::string> store_failure(const ProcessExit& exit);
KeychainFind find_outcome(const ProcessExit& exit);
std::optional<std::string> delete_failure(const ProcessExit& exit);
}  // namespace secret_tool

}  // namespace keychain_tools
}  // namespace nimbra
