// Counts the syncs a trashing command makes for 2,000 moves: the leftovers of removed
// applications (`trash_orphans`), each move noted for undo before it happens, against
// `trash_files` of as many picked files, whose notes go to disk once per batch. The counts
// come from strace run over a child of this program doing one command, so they are the
// fsync and fdatasync calls the system saw, not our own tally.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/system_roots.h"
#include "bench/bench_files.h"
#include "engine/apps/orphans.h"
#include "engine/trash/trash_files.h"

namespace {

constexpr int kMoves = 2000;
constexpr const char* kStrace = "/usr/bin/strace";

void make_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) bench::die(path);
}

// The child's work: one real command over `kMoves` items made in `home`.
int run_child(const std::string& what, const std::string& home) {
  ::setenv("HOME", home.c_str(), 1);
  // No installed applications: every leftover is one.
  nimbra::set_system_root(home + "/../sys");
  std::vector<std::string> paths;
  if (what == "orphans") {
    for (const char* part : {"/Library", "/Library/Caches"}) make_folder(home + part);
    for (int i = 0; i < kMoves; ++i) {
      paths.push_back(home + "/Library/Caches/com.gone.App" + std::to_string(i));
      make_folder(paths.back());
      bench::write_file(paths.back() + "/data", 16);
    }
    auto report = nimbra::trash_orphans_worker(paths, false);
    return report && report->trashed.size() == paths.size() ? 0 : 1;
  }
  make_folder(home + "/Picked");
  for (int i = 0; i < kMoves; ++i) {
    paths.push_back(home + "/Picked/item-" + std::to_string(i) + ".txt");
    bench::write_file(paths.back(), 16);
  }
  auto report = nimbra::trash_files_worker(paths, false);
  return report && report->trashed.size() == paths.size() ? 0 : 1;
}

// The fsync and fdatasync calls strace counted over the child doing `what`.
long count_syncs(const std::string& self, const std::string& what, const std::string& base) {
  const std::string home = base + "/" + what;
  make_folder(home);
  const std::string counts = base + "/" + what + ".strace";
  pid_t pid = ::fork();
  if (pid < 0) bench::die("fork");
  if (pid == 0) {
    ::execl(kStrace, kStrace, "-f", "-qq", "-c", "-e", "trace=fsync,fdatasync", "-o", counts.c_str(), self.c_str(),
            "--child", what.c_str(), home.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) bench::die(what);
  std::ifstream in(counts);
  long total = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string w; fields >> w;) words.push_back(w);
    // "% time seconds usecs/call calls [errors] syscall"
    if (words.size() >= 5 && (words.back() == "fsync" || words.back() == "fdatasync")) total += std::atol(words[3].c_str());
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return run_child(argv[2], argv[3]);
  if (::access(kStrace, X_OK) != 0) {
    std::printf("trash_syncs: %s is missing; nothing measured\n", kStrace);
    return 0;
  }
  char tmpl[] = "/tmp/nimbra-bench-syncs-XXXXXX";
  if (!::mkdtemp(tmpl)) bench::die("mkdtemp");
  const std::string base = tmpl;
  make_folder(base + "/sys");
  const long ours = count_syncs(argv[0], "orphans", base);
  const long reference = count_syncs(argv[0], "files", base);
  std::printf("trash_orphans_2000_syncs_vs_trash_files %ld %ld %.3f\n", ours, reference,
              static_cast<double>(ours) / static_cast<double>(reference));
  std::system(("/bin/rm -rf '" + base + "'").c_str());
  return 0;
}
