#include "platform/keychain.h"

namespace nimbra::platform {

// The freedesktop secret service, through libsecret's command-line tool.
KeychainTool keychain_tool() { return KeychainTool::secret_tool; }

}  // namespace nimbra::platform
