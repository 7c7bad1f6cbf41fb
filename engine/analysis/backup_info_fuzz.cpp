// A device backup's Info.plist reader on arbitrary bytes: XML, or binary when the bytes
// begin with the binary magic.
#include <cstdint>
#include <string_view>

#include "engine/analysis/backup_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)nimbra::read_backup_info(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
