// git for the benchmarks that build repositories: a fixed author and no system settings, so
// the trees come out alike on every machine; any failure stops the benchmark.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "engine/core/runner.h"

namespace bench {

inline std::string git(const std::string& dir, std::vector<std::string> args, std::chrono::seconds limit) {
  std::vector<std::string> full = {"-C", dir};
  full.insert(full.end(), args.begin(), args.end());
  nimbra::CommandSpec spec{"/usr/bin/git", full,
                           {{"GIT_AUTHOR_NAME", "B"},
                            {"GIT_AUTHOR_EMAIL", "b@example.com"},
                            {"GIT_COMMITTER_NAME", "B"},
                            {"GIT_COMMITTER_EMAIL", "b@example.com"},
                            {"GIT_CONFIG_NOSYSTEM", "1"},
                            {"LC_ALL", "C"}},
                           {}};
  auto out = nimbra::run_with_timeout(spec, limit);
  if (!out || !out->success) die("git " + args.front() + ": " + (out ? out->stderr : out.error()));
  return out->stdout;
}

}  // namespace bench
