// Measures reading and writing the Trash history at its largest common size (20 sessions
// of 10,000 entries each, about 3 MB): one recorded session reads the whole file and writes
// it back. Compared with `python3 -m json.tool` reading and writing the same file. Then the
// answer of `trash_history` over such a history whose items lie in a real Trash: the
// stored sessions plus whether each entry can still come back, against the stored sessions
// alone (what telling each entry's state adds).
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/bench_files.h"
#include "engine/core/json.h"
#include "engine/core/paths.h"
#include "engine/core/app_data.h"
#include "engine/trash/history.h"

namespace {

using bench::Clock;
using bench::die;
using bench::report;

std::vector<nimbra::TrashSession> make_history(int sessions, int entries) {
  std::vector<nimbra::TrashSession> out;
  for (int s = 0; s < sessions; ++s) {
    nimbra::TrashSession session{std::to_string(1700000000000 + s), 1700000000u + s, s % 2 ? "clean" : "files",
                                 1234567u * s, {}};
    for (int e = 0; e < entries; ++e) {
      std::string name = "Relatório " + std::to_string(s) + "-" + std::to_string(e) + ".pdf";
      session.entries.push_back({"/Users/someone/Library/Caches/com.example.app/" + name,
                                 "/Users/someone/.Trash/" + name, e % 7 == 0});
    }
    out.push_back(std::move(session));
  }
  return out;
}

template <class Fn>
double best_seconds(int reps, Fn&& fn) {
  double best = 1e30;
  for (int i = 0; i < reps; ++i) {
    auto t = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t).count());
  }
  return best;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/nimbra-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) die("mkdtemp");
  const std::string dir = tmpl;
  const std::string file = nimbra::join_path(dir, nimbra::kTrashHistoryFile);
  auto history = make_history(20, 10000);
  if (!nimbra::save_trash_history(dir, history)) die("save_trash_history");
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) die(file);
  std::fprintf(stderr, "trash_history_bench: %lld bytes, 20 sessions x 10000 entries\n",
               static_cast<long long>(st.st_size));

  const int reps = 5;
  // One more session on a full history: read all, drop the oldest, write all (with fsync).
  std::uint64_t millis = 1800000000000;
  double ours = best_seconds(reps, [&] {
    std::vector<nimbra::TrashedEntry> one{history[0].entries.begin(), history[0].entries.end()};
    if (!nimbra::record_trash_session(dir, "files", 0, std::move(one), millis++)) die("record_trash_session");
  });
  double ours_read = best_seconds(reps, [&] {
    if (nimbra::load_trash_history(dir).sessions.size() != 20) die("load_trash_history");
  });
  const std::string out = dir + "/reference.json";
  const std::string cmd = "/usr/bin/python3 -m json.tool '" + file + "' '" + out + "'";
  double reference = best_seconds(reps, [&] {
    if (std::system(cmd.c_str()) != 0) die("python3 -m json.tool");
  });
  report("trash_history_read_write_vs_json_tool", ours, reference);
  report("trash_history_read_vs_json_tool", ours_read, reference);

  // A home folder whose Trash holds the 10,000 items the sessions name, moved from inside it.
  const std::string home = dir + "/home";
  ::mkdir(home.c_str(), 0755);
  ::mkdir((home + "/.Trash").c_str(), 0755);
  ::setenv("HOME", home.c_str(), 1);
  auto real = make_history(20, 10000);
  for (auto& session : real)
    for (auto& entry : session.entries) {
      const std::string name(nimbra::file_name(*entry.trashed));
      entry.original = home + "/Library/Caches/com.example.app/" + name;
      entry.trashed = home + "/.Trash/" + name;
      if (session.id == real[0].id) bench::write_file(*entry.trashed, 1);
    }
  auto app = nimbra::app_data_dir();
  if (!app || !nimbra::save_trash_history(*app, real)) die("save_trash_history");
  std::size_t sink = 0;
  double answer = best_seconds(reps, [&] {
    auto history = nimbra::trash_history();
    if (!history) die("trash_history");
    sink += nimbra::to_json_text(nimbra::trash_history_answer(*history, home)).size();
  });
  double stored = best_seconds(reps, [&] {
    auto history = nimbra::trash_history();
    if (!history) die("trash_history");
    sink += nimbra::to_json_text(nimbra::to_json(*history)).size();
  });
  if (sink == 0) die("empty answers");
  report("trash_history_answer_vs_stored_sessions", answer, stored);
  std::system(("/bin/rm -rf '" + dir + "'").c_str());
  return 0;
}
