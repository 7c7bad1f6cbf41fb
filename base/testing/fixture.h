// Test fixtures shared by the engine and host tests: a temporary folder, a temporary
// home (HOME points at it while the object lives) and stand-in tools under a fixture
// system root. Tests never touch the real home folder.
//
//   TempHome home;                                   // HOME = <tmp>/home
//   StandInTools tools;                              // system root = <tmp>/sys
//   tools.add(tools::vm_stat, "Mach Virtual Memory Statistics: ...", 0);
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/system_roots.h"

namespace nimbra::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

 private:
  std::string path_;
};

// Sets HOME to a fresh folder for the object's lifetime and restores it afterwards.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  const std::string& path() const { return home_; }
  std::string operator/(std::string_view rel) const { return home_ + "/" + std::string(rel); }

 private:
  TempDir dir_;
  std::string home_;
  std::string saved_;
  bool had_saved_ = false;
};

// A fixture system root with stand-in scripts for external tools and an empty process table
// (its "proc" folder: nothing runs; remove it for a table that cannot be read). Each
// stand-in prints recorded output, exits with the chosen code and appends its argv (one
// line, arguments separated by NUL-free tabs) to "<tool>.argv" beside itself. They start
// no program but what their body names, so that they run where starts are held too.
class StandInTools {
 public:
  StandInTools();
  const std::string& root() const { return dir_.path(); }
  // A tool printing `stdout_text` (and `stderr_text`) and exiting with `exit_code`.
  void add(std::string_view tool, std::string_view stdout_text, int exit_code = 0,
           std::string_view stderr_text = {});
  // A tool with a shell body of its own (for sleeps, floods, reading stdin, ...).
  void add_script(std::string_view tool, std::string_view body);
  // A tool whose whole file is `text`, a script for an interpreter of its own (say, one
  // that makes system calls the shell has no builtin for); it logs nothing.
  void add_file(std::string_view tool, std::string_view text);
  // A tool that never exits: it starts a child that never exits either, writes both
  // process ids to "<tool>.pids" beside itself, and sleeps.
  void add_hanging(std::string_view tool);
  // A shell line that waits for ever without starting any program (a stand-in held to a
  // rule on what it may start can still hang with it).
  std::string wait_forever() const;
  // The process ids the hanging stand-in's runs have written so far.
  std::vector<int> hanging_pids(std::string_view tool) const;
  // The argv lines the stand-in has logged so far (none of a run held from writing there).
  std::vector<std::string> calls(std::string_view tool) const;

 private:
  TempDir dir_;
  ScopedSystemRoot scope_;
};

// Runs `fn` in a child process without root's rights (as `uid`, "nobody" by default,
// when the tests run as root, as CI does), so permission refusals really happen; answers
// what `fn` returned. Whatever `fn` touches must be reachable by that user. The child
// has no threads: call it before this test starts any pool (on_disk_size uses one).
inline constexpr unsigned kNobodyUid = 65534;
std::string run_unprivileged(const std::function<std::string()>& fn, unsigned uid = kNobodyUid);

// Whether the process has ended (gone, or a zombie nobody reaped yet), giving a killed
// process a few seconds to get there.
bool process_ended(int pid);

void write_file(const std::string& path, std::string_view content);
std::string read_file(const std::string& path);
void make_dirs(const std::string& path);

}  // namespace nimbra::testing
