#include "platform/file_flags.h"

namespace nimbra::platform {

// Linux keeps no BSD flag word in its stat record.
std::uint32_t file_flags(const struct stat&) { return 0; }

}  // namespace nimbra::platform
