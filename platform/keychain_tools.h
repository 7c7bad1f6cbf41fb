// How the two keychain tools are driven and read, as pure functions, so both can be checked
// on any machine; platform/<os>/keychain.cpp picks the one of its system.
// security: the line for its interactive mode carries the secret on standard input; the
// caller has checked that no value can leave its quotes. Exit 44 is "item not found".
// secret-tool: `store` reads the secret from standard input; `lookup` exits 1 with nothing on
// standard error when there is no item.
#pragma once

#include <string>
#include <string_view>

#include "base/system_roots.h"
#include "platform/keychain.h"

namespace nimbra::platform::keychain_tools {

inline std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

inline bool only_blanks(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

namespace security {

inline constexpr int kItemNotFound = 44;

inline bool item_not_found(const ChildExit& exit) {
  return (exit.exited && exit.code == kItemNotFound) ||
         exit.err.find("could not be found in the keychain") != std::string::npos;
}

inline KeychainRun store_run(std::string_view service, std::string_view account, std::string_view secret) {
  return {tools::security,
          {"-i"},
          "add-generic-password -U -s " + quoted(service) + " -a " + quoted(account) + " -w " + quoted(secret) +
              "\n"};
}
inline KeychainRun find_run(std::string_view service, std::string_view account) {
  return {tools::security,
          {"find-generic-password", "-s", std::string(service), "-a", std::string(account), "-w"},
          std::nullopt};
}
inline KeychainRun delete_run(std::string_view service, std::string_view account) {
  return {tools::security,
          {"delete-generic-password", "-s", std::string(service), "-a", std::string(account)},
          std::nullopt};
}

inline std::optional<std::string> store_failure(const ChildExit& exit) {
  if (exit.success()) return std::nullopt;
  return "security add-generic-password failed: " + exit_status_text(exit);
}
inline KeychainFind find_outcome(const ChildExit& exit) {
  if (exit.success()) return {KeychainFind::Kind::found, exit.out};
  if (item_not_found(exit)) return {KeychainFind::Kind::missing, {}};
  return {KeychainFind::Kind::failed, "security find-generic-password failed: " + exit_status_text(exit)};
}
inline std::optional<std::string> delete_failure(const ChildExit& exit) {
  if (exit.success() || item_not_found(exit)) return std::nullopt;
  return "security delete-generic-password failed: " + exit_status_text(exit);
}

}  // namespace security

namespace secret_tool {

inline KeychainRun store_run(std::string_view service, std::string_view account, std::string_view secret) {
  return {tools::secret_tool,
          {"store", "--label=" + std::string(service), "service", std::string(service), "account",
           std::string(account)},
          std::string(secret)};
}
inline KeychainRun find_run(std::string_view service, std::string_view account) {
  return {tools::secret_tool,
          {"lookup", "service", std::string(service), "account", std::string(account)},
          std::nullopt};
}
inline KeychainRun delete_run(std::string_view service, std::string_view account) {
  return {tools::secret_tool,
          {"clear", "service", std::string(service), "account", std::string(account)},
          std::nullopt};
}

inline std::optional<std::string> store_failure(const ChildExit& exit) {
  if (exit.success()) return std::nullopt;
  return "secret-tool store failed: " + exit_status_text(exit);
}
inline KeychainFind find_outcome(const ChildExit& exit) {
  if (exit.success()) return {KeychainFind::Kind::found, exit.out};
  if (exit.exited && exit.code == 1 && only_blanks(exit.err)) return {KeychainFind::Kind::missing, {}};
  return {KeychainFind::Kind::failed, "secret-tool lookup failed: " + exit_status_text(exit)};
}
inline std::optional<std::string> delete_failure(const ChildExit& exit) {
  if (exit.success()) return std::nullopt;
  return "secret-tool clear failed: " + exit_status_text(exit);
}

}  // namespace secret_tool
}  // namespace nimbra::platform::keychain_tools
