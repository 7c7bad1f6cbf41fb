// nimbra-call: runs one command through the dispatcher, as the window would, and prints its
// answer (exit 0) or its rejection (exit 1) as JSON. For scripts and integration tests.
//
//   nimbra-call [--system-root DIR] <command> [json-arguments]
#include <cstdio>
#include <cstring>
#include <future>
#include <string>

#include "base/system_roots.h"
#include "host/commands/dispatcher.h"

namespace {

int usage() {
  std::fputs("usage: nimbra-call [--system-root DIR] <command> [json-arguments]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  if (i < argc && std::strcmp(argv[i], "--system-root") == 0) {
    if (i + 1 >= argc) return usage();
    nimbra::set_system_root(argv[i + 1]);
    i += 2;
  }
  if (i >= argc || argc - i > 2) return usage();
  std::string command = argv[i];
  std::string args = i + 1 < argc ? argv[i + 1] : "";

  std::promise<std::pair<bool, std::string>> settled;
  auto answer = settled.get_future();
  {
    nimbra::host::Dispatcher dispatcher(nimbra::host::HostHooks{});
    dispatcher.dispatch(std::move(command), std::move(args), [&settled](bool ok, std::string json) {
      settled.set_value({ok, std::move(json)});
    });
    answer.wait();
  }
  auto [ok, json] = answer.get();
  std::fputs(json.c_str(), stdout);
  std::fputc('\n', stdout);
  return ok ? 0 : 1;
}
