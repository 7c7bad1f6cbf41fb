/*
 * Names the platform "linux" for platform-neutral code.
 */
#include "platform/platform.h"

namespace nimbra::platform {
const char* name() { return "linux"; }
}  // namespace nimbra::platform
