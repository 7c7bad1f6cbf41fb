// The OS seam. Each header in platform/ declares one thing the engine or the host needs
// of the operating system; platform/linux/ implements it here (the macOS build keeps the
// same headers). Nothing outside platform/ includes an OS-specific header such as GTK's.
#pragma once

namespace nimbra::platform {

// "linux" or "macos": for diagnostics only, never for behaviour.
const char* name();

}  // namespace nimbra::platform
