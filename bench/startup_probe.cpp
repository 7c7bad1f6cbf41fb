// Start-up probe for the start-up benchmark: starts a command, watches the top-left of the
// X screen until something other than one flat colour is painted there (the first frame
// with content), then lets the program settle and sums the resident memory of its whole
// process tree, each address space once (a process that shares its parent's memory, as a
// watcher started with CLONE_VM does, adds nothing of its own). Prints "first_paint_ms N"
// (or -1) and "rss_kb N", then ends the tree.
//
//   startup_probe [--no-paint] [--settle MS] [--timeout MS] -- command args...
#include <dirent.h>
#include <gdk/gdk.h>
#include <linux/kcmp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool painted(GdkWindow* root) {
  const int w = 320, h = 160;
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, 0, 0, w, h);
  if (!pb) return false;
  const guchar* px = gdk_pixbuf_read_pixels(pb);
  int stride = gdk_pixbuf_get_rowstride(pb), n = gdk_pixbuf_get_n_channels(pb);
  bool varied = false;
  for (int y = 0; y < h && !varied; ++y)
    for (int x = 0; x < w && !varied; ++x)
      varied = std::memcmp(px + y * stride + x * n, px, 3) != 0;
  g_object_unref(pb);
  return varied;
}

std::map<int, int> parents() {
  std::map<int, int> ppid;
  if (auto* dir = opendir("/proc")) {
    while (auto* e = readdir(dir)) {
      int pid = std::atoi(e->d_name);
      if (pid <= 0) continue;
      std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
      std::string text((std::istreambuf_iterator<char>(st)), {});
      auto close = text.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(text.substr(close + 2));
      char state;
      int pp;
      rest >> state >> pp;
      ppid[pid] = pp;
    }
    closedir(dir);
  }
  return ppid;
}

std::vector<int> tree(int root) {
  auto ppid = parents();
  std::vector<int> out{root};
  for (size_t i = 0; i < out.size(); ++i)
    for (auto [pid, pp] : ppid)
      if (pp == out[i]) out.push_back(pid);
  return out;
}

long rss_kb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Whether two processes share one address space; where the system cannot tell, they are
// counted as two.
bool same_memory(int a, int b) {
#ifdef SYS_kcmp
  return syscall(SYS_kcmp, a, b, KCMP_VM, 0, 0) == 0;
#else
  (void)a;
  (void)b;
  return false;
#endif
}

long tree_rss_kb(int root) {
  long rss = 0;
  std::vector<int> counted;
  for (int pid : tree(root)) {
    bool shared = false;
    for (int other : counted) shared = shared || same_memory(pid, other);
    if (shared) continue;
    counted.push_back(pid);
    rss += rss_kb(pid);
  }
  return rss;
}

}  // namespace

int main(int argc, char** argv) {
  bool watch_paint = true;
  int settle_ms = 2000, timeout_ms = 30000, i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (!std::strcmp(argv[i], "--no-paint")) watch_paint = false;
    else if (!std::strcmp(argv[i], "--settle") && i + 1 < argc) settle_ms = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--timeout") && i + 1 < argc) timeout_ms = std::atoi(argv[++i]);
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "usage: startup_probe [--no-paint] [--settle MS] [--timeout MS] -- command...\n");
    return 2;
  }
  GdkWindow* root = nullptr;
  if (watch_paint) {
    if (!gdk_init_check(nullptr, nullptr)) {
      std::fprintf(stderr, "startup_probe: no display\n");
      return 2;
    }
    root = gdk_get_default_root_window();
    if (painted(root)) {
      std::fprintf(stderr, "startup_probe: the screen is not blank before start\n");
      return 2;
    }
  }
  auto t0 = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    execv(argv[i + 1], argv + i + 1);
    _exit(127);
  }
  setpgid(child, child);
  long first_paint = -1;
  if (watch_paint) {
    while (Clock::now() - t0 < std::chrono::milliseconds(timeout_ms)) {
      if (painted(root)) {
        first_paint = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
        break;
      }
      if (waitpid(child, nullptr, WNOHANG) == child) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
  const long rss = tree_rss_kb(child);
  std::printf("first_paint_ms %ld\nrss_kb %ld\n", first_paint, rss);
  std::fflush(stdout);
  for (int pid : tree(child)) kill(pid, SIGKILL);
  kill(-child, SIGKILL);
  waitpid(child, nullptr, 0);
  return 0;
}
