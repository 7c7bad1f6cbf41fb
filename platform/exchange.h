// Swaps two paths in one step (Linux renameat2 with RENAME_EXCHANGE, macOS renamex_np with
// RENAME_SWAP): the self-update puts the unpacked new application in place of the old one
// so that, at every moment, one whole application lies at the install path.
#pragma once

#include <string>

namespace nimbra::platform {

// 0 on success, else the errno; ENOTSUP when the file system cannot swap.
int exchange_paths(const std::string& a, const std::string& b);

}  // namespace nimbra::platform
