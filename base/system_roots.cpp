#include "base/system_roots.h"

#include <mutex>

namespace nimbra {
namespace {
std::mutex g_mutex;
std::string g_prefix;  // set once at start-up or by a test; read from any thread
}  // namespace

std::string system_root() {
  std::lock_guard lock(g_mutex);
  return g_prefix;
}

void set_system_root(std::string prefix) {
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  if (prefix == "/") prefix.clear();
  std::lock_guard lock(g_mutex);
  g_prefix = std::move(prefix);
}

std::string system_path(std::string_view absolute) {
  std::string prefix = system_root();
  return prefix + std::string(absolute);
}

ScopedSystemRoot::ScopedSystemRoot(std::string prefix) : saved_(system_root()) {
  set_system_root(std::move(prefix));
}
ScopedSystemRoot::~ScopedSystemRoot() { set_system_root(saved_); }

}  // namespace nimbra
