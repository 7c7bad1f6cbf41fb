/*
 * Returns this process's command-line arguments without the program name, by splitting
 * /proc/self/cmdline at its NUL separators; a trailing NUL adds no empty argument.
 */
#include "platform/arguments.h"

#include "platform/linux/procfs.h"

namespace nimbra::platform {

std::vector<std::string> own_arguments() {
  const std::string all = procfs::read_kernel_file("/proc/self/cmdline").value_or("");
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all.substr(start, end - start));
    start = end + 1;
  }
  // The first field is the program itself; an unreadable file gives an empty list.
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace nimbra::platform
