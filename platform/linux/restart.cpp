/*
 * Restarts the running program in place: it reads its own arguments from /proc/self/cmdline and
 * execs the given executable with them.
 */
#include "platform/restart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace nimbra::platform {

namespace {

// The running process's arguments after the program name.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all.substr(start, end - start));
    start = end + 1;
  }
  // The first entry is the old program name; restart_process puts the new executable in its place.
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace

std::string restart_process(const std::string& executable) {
  std::vector<std::string> args = own_arguments();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(executable.c_str()));
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Output still sitting in the stdio buffers would be lost when execv replaces the process.
  std::fflush(stdout);
  std::fflush(stderr);
  ::execv(executable.c_str(), argv.data());
  // This line runs only when execv fails, because a successful execv never returns.
  return std::string("cannot start ") + executable + ": " + std::strerror(errno);
}

}  // namespace nimbra::platform
