#include "platform/keychain.h"

#include "platform/keychain_tools.h"

namespace nimbra::platform {

namespace tool = keychain_tools::secret_tool;

KeychainRun keychain_store_run(std::string_view service, std::string_view account, std::string_view secret) {
  return tool::store_run(service, account, secret);
}
KeychainRun keychain_find_run(std::string_view service, std::string_view account) {
  return tool::find_run(service, account);
}
KeychainRun keychain_delete_run(std::string_view service, std::string_view account) {
  return tool::delete_run(service, account);
}
std::optional<std::string> keychain_store_failure(const ChildExit& exit) { return tool::store_failure(exit); }
KeychainFind keychain_find_outcome(const ChildExit& exit) { return tool::find_outcome(exit); }
std::optional<std::string> keychain_delete_failure(const ChildExit& exit) { return tool::delete_failure(exit); }

}  // namespace nimbra::platform
