/*
 * Builds the command runs for the two keychain tools and reads each run's exit. For both the
 * security tool and secret-tool there is a run to store, find and delete an item keyed by service
 * and account, plus a reader that turns the exit into a failure text or, for a find, into found,
 * missing or failed. The keychain_ functions at the end pick one side by KeychainTool; any value
 * other than security goes to secret-tool. A caller builds a run, runs it, then hands its exit to
 * the reader for the same tool and action.
 */
#include "engine/assistant/keychain_tools.h"

#include "base/system_roots.h"

namespace nimbra {
namespace keychain_tools {
namespace {

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Empty text counts as blank too, since find_first_not_of then returns npos; so both "" and " \n"
// are blank.
bool only_blanks(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

namespace security {
namespace {

// A missing item is recognised either by the exit code kItemNotFound after a normal exit, or by
// the tool's words on stderr, whichever shows up.
bool item_not_found(const ProcessExit& exit) {
  return (exit.exited && exit.code == kItemNotFound) ||
         exit.err.find("could not be found in the keychain") != std::string::npos;
}

}  // namespace

// The secret is not in the arguments: the whole command goes to the tool's input in interactive
// mode (-i) as one line ending in a newline, and -U updates an item that is already there.
KeychainRun store_run(std::string_view service, std::string_view account, std::string_view secret) {
  return {tools::security,
          {"-i"},
          "add-generic-password -U -s " + quoted(service) + " -a " + quoted(account) + " -w " + quoted(secret) +
              "\n"};
}
// -w makes the tool print only the password, and find_outcome returns exit.out as it stands,
// without trimming.
KeychainRun find_run(std::string_view service, std::string_view account) {
  return {tools::security,
          {"find-generic-password", "-s", std::string(service), "-a", std::string(account), "-w"},
          std::nullopt};
}
KeychainRun delete_run(std::string_view service, std::string_view account) {
  return {tools::security,
          {"delete-generic-password", "-s", std::string(service), "-a", std::string(account)},
          std::nullopt};
}

std::optional<std::string> store_failure(const ProcessExit& exit) {
  if (exit.success()) return std::nullopt;
  return "security add-generic-password failed: " + exit_status_text(exit);
}
KeychainFind find_outcome(const ProcessExit& exit) {
  if (exit.success()) return {KeychainFind::Kind::found, exit.out};
  if (item_not_found(exit)) return {KeychainFind::Kind::missing, {}};
  return {KeychainFind::Kind::failed, "security find-generic-password failed: " + exit_status_text(exit)};
}
std::optional<std::string> delete_failure(const ProcessExit& exit) {
  // Deleting an item that is not there is not a failure, so a repeated delete succeeds.
  if (exit.success() || item_not_found(exit)) return std::nullopt;
  return "security delete-generic-password failed: " + exit_status_text(exit);
}

}  // namespace security

namespace secret_tool {

// The secret goes to the tool's input rather than its arguments, and the service serves as both
// the label and an attribute.
KeychainRun store_run(std::string_view service, std::string_view account, std::string_view secret) {
  return {tools::secret_tool,
          {"store", "--label=" + std::string(service), "service", std::string(service), "account",
           std::string(account)},
          std::string(secret)};
}
KeychainRun find_run(std::string_view service, std::string_view account) {
  return {tools::secret_tool,
          {"lookup", "service", std::string(service), "account", std::string(account)},
          std::nullopt};
}
KeychainRun delete_run(std::string_view service, std::string_view account) {
  return {tools::secret_tool,
          {"clear", "service", std::string(service), "account", std::string(account)},
          std::nullopt};
}

std::optional<std::string> store_failure(const ProcessExit& exit) {
  if (exit.success()) return std::nullopt;
  return "secret-tool store failed: " + exit_status_text(exit);
}
KeychainFind find_outcome(const ProcessExit& exit) {
  if (exit.success()) return {KeychainFind::Kind::found, exit.out};
  // An item counts as missing only after a normal exit with code 1 and nothing but blanks on
  // stderr. A code 1 with any message, or a death by signal, is reported as failed.
  if (exit.exited && exit.code == 1 && only_blanks(exit.err)) return {KeychainFind::Kind::missing, {}};
  return {KeychainFind::Kind::failed, "secret-tool lookup failed: " + exit_status_text(exit)};
}
std::optional<std::string> delete_failure(const ProcessExit& exit) {
  // No missing case is read here: any unsuccessful clear is a failure.
  if (exit.success()) return std::nullopt;
  return "secret-tool clear failed: " + exit_status_text(exit);
}

}  // namespace secret_tool
}  // namespace keychain_tools

using platform::KeychainTool;
namespace security = keychain_tools::security;
namespace secret_tool = keychain_tools::secret_tool;

// All six dispatchers use the same test, so a run and its reader agree as long as both are given
// the same tool.
KeychainRun keychain_store_run(KeychainTool tool, std::string_view service, std::string_view account,
                               std::string_view secret) {
  return tool == KeychainTool::security ? security::store_run(service, account, secret)
                                        : secret_tool::store_run(service, account, secret);
}
KeychainRun keychain_find_run(KeychainTool tool, std::string_view service, std::string_view account) {
  return tool == KeychainTool::security ? security::find_run(service, account)
                                        : secret_tool::find_run(service, account);
}
KeychainRun keychain_delete_run(KeychainTool tool, std::string_view service, std::string_view account) {
  return tool == KeychainTool::security ? security::delete_run(service, account)
                                        : secret_tool::delete_run(service, account);
}
std::optional<std::string> keychain_store_failure(KeychainTool tool, const ProcessExit& exit) {
  return tool == KeychainTool::security ? security::store_failure(exit) : secret_tool::store_failure(exit);
}
KeychainFind keychain_find_outcome(KeychainTool tool, const ProcessExit& exit) {
  return tool == KeychainTool::security ? security::find_outcome(exit) : secret_tool::find_outcome(exit);
}
std::optional<std::string> keychain_delete_failure(KeychainTool tool, const ProcessExit& exit) {
  return tool == KeychainTool::security ? security::delete_failure(exit) : secret_tool::delete_failure(exit);
}

}  // namespace nimbra
