// Which command-line tool reaches the login keychain's generic passwords on this system
// (macOS: /usr/bin/security; Linux: secret-tool). How each tool is driven and how its exit
// is read lives with the provider keys, in engine/assistant/keychain_tools.h.
#pragma once

namespace nimbra::platform {

enum class KeychainTool { security, secret_tool };

KeychainTool keychain_tool();

}  // namespace nimbra::platform
