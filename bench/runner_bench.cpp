// What starting a program costs the caller: the processor time (user and system) of this
// process per run of /bin/true through the runner, both outputs captured, with and without
// a write limit, against the floor of the system's own start of the same program
// (posix_spawn with both outputs on pipes, read to their end, then waitpid), which has no
// lookup of the program's file within a limit, no process group and no rule. Median of five
// rounds of 500 starts each, interleaved. A count as the first argument sets the starts.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/runner.h"

extern char** environ;

namespace {

constexpr int kRounds = 5;
constexpr const char* kProgram = "/bin/true";

double own_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void die(const char* what) {
  std::perror(what);
  std::exit(1);
}

void spawn_floor() {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) die("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  char* argv[] = {const_cast<char*>(kProgram), nullptr};
  pid_t pid;
  if (::posix_spawn(&pid, kProgram, &actions, nullptr, argv, environ) != 0) die("posix_spawn");
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_ends = 2;
  char buf[4096];
  while (open_ends > 0) {
    if (::poll(fds, 2, -1) < 0) die("poll");
    for (auto& fd : fds) {
      if (fd.fd < 0 || !fd.revents) continue;
      if (::read(fd.fd, buf, sizeof buf) <= 0) {
        ::close(fd.fd);
        fd.fd = -1;
        --open_ends;
      }
    }
  }
  int status;
  ::waitpid(pid, &status, 0);
}

// Milliseconds of our own processor time per start, the median of the rounds.
double per_start_ms(const std::function<void()>& start, int starts, std::vector<double>& rounds) {
  const double before = own_cpu_seconds();
  for (int i = 0; i < starts; ++i) start();
  rounds.push_back((own_cpu_seconds() - before) * 1000.0 / starts);
  return rounds.back();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int starts = argc > 1 ? std::atoi(argv[1]) : 500;
  nimbra::CommandSpec free_run{kProgram, {}, {}, {}};
  nimbra::CommandSpec held_run = free_run;
  held_run.writes = nimbra::CommandSpec::WriteLimit{{}, false};
  auto through = [](const nimbra::CommandSpec& spec) {
    return [&spec] {
      auto r = nimbra::run_to_exit(spec, std::chrono::seconds(30));
      if (!r || !r->success()) die("run");
    };
  };
  std::vector<double> ours, held, floor;
  per_start_ms(through(free_run), 50, ours);  // warm-up
  ours.clear();
  for (int round = 0; round < kRounds; ++round) {
    per_start_ms(through(free_run), starts, ours);
    per_start_ms(through(held_run), starts, held);
    per_start_ms(spawn_floor, starts, floor);
  }
  const double reference = median(floor);
  std::printf("runner_start_cpu_ms %.3f %.3f %.2f\n", median(ours), reference, median(ours) / reference);
  std::printf("runner_start_held_cpu_ms %.3f %.3f %.2f\n", median(held), reference, median(held) / reference);
  return 0;
}
