// Golden answers of the catalogue and cache-scan commands, through the nimbra-call program
// on a temporary home and an empty fixture system root (no applications, no container tool).
#include <gtest/gtest.h>

#include "engine/core/json.h"
#include "base/testing/fixture.h"
#include "engine/core/runner.h"

namespace nimbra::host {
namespace {

using testing::TempDir;
using testing::TempHome;

// Runs the nimbra-call program as a child process with --system-root pointing at an empty
// temporary folder. It checks the exit code and stdout against golden JSON. Output carries the
// exit code, which is -1 when the program could not be run or did not exit normally, and stdout
// with trailing newlines removed. normalize and parsed mask the parts that vary between runs:
// non-zero sizes become "#" and the home path becomes "~H". Each test builds its own home fixture,
// and later calls in a test see the files left by earlier ones.
struct Output {
  int code = -1;
  std::string out;
};

Output nimbra_call(const std::string& root, const std::string& command, const std::string& args) {
  CommandSpec spec{NIMBRA_CALL_PATH, {"--system-root", root, command}, {}, {}};
  // The JSON argument is appended only when it is non-empty, so "" sends no argument at all. The
  // bad-argument cases use this to get "missing required key wl".
  if (!args.empty()) spec.args.push_back(args);
  auto run = run_to_exit(spec, std::chrono::minutes(5));
  // If the program cannot be run within five minutes, this returns the default Output, with code
  // -1 and empty out, so the caller's code assertion fails.
  if (!run) return {};
  // Every command is expected to write nothing to stderr, and failures are reported on stdout.
  EXPECT_EQ(run->err, "") << command;
  std::string out = run->out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return {run->exited ? run->code : -1, out};
}

// Sizes depend on the file system; the home folder's path differs per run.
void normalize(Json& v) {
  if (v.is_object()) {
    for (auto& [key, value] : v.items()) {
      const bool size_key = key == "size_bytes" || key == "bytes" || key == "total_bytes" ||
                            key == "trashed_bytes" || key == "permanent_bytes";
      // Only non-zero numbers are masked, so a zero size stays 0. In the scan golden, user_logs
      // keeps "size_bytes":0 while user_caches shows "#".
      if (size_key && value.is_number() && value != 0)
        value = "#";
      else
        normalize(value);
    }
  } else if (v.is_array()) {
    for (auto& item : v) normalize(item);
  }
}

Json parsed(std::string text, const std::string& home) {
  // Every occurrence of the home path is rewritten before parsing. For example,
  // "<home>/Library/Caches" becomes "~H/Library/Caches".
  for (std::size_t at; (at = text.find(home)) != std::string::npos;) text.replace(at, home.size(), "~H");
  auto doc = parse_json(text);
  // Unparsable text comes back as a JSON string, so the comparison fails and shows the raw output
  // instead of aborting the test.
  if (!doc) return Json("unparsable: " + text);
  normalize(*doc);
  return *doc;
}

TEST(CleanCommands, ListTargetsAnswersTheCatalogue) {
  TempDir root;
  // The extra "anything" key checks that list_targets accepts and ignores arguments it does not
  // use.
  Output o = nimbra_call(root.path(), "list_targets", R"J({"anything":1})J");
  ASSERT_EQ(o.code, 0);
  Json rows = parse_json(o.out).value();
  ASSERT_EQ(rows.size(), 59u);
  EXPECT_EQ(to_json_text(rows[0]),
            R"J({"id":"user_caches","label":"Caches de apps","description":"~/Library/Caches — caches que os apps recriam sozinhos (detalhado por app).","rel_path":"Library/Caches","category":"system","risk":"low","default_selected":false})J");
  EXPECT_EQ(to_json_text(rows[58]),
            R"J({"id":"docker_stopped_old","label":"Containers Docker parados (≥14 dias)","description":"Só containers exited há 14+ dias. Nunca running nem recentes.","rel_path":"docker-nimbra/stopped-old","category":"developer","risk":"medium","default_selected":false})J");
  // Serialising the parsed rows again reproduces stdout byte for byte, which shows the answer is
  // compact JSON.
  EXPECT_EQ(o.out, to_json_text(rows));  // compact
}

TEST(CleanCommands, ScanGoldens) {
  TempHome home;
  TempDir root;
  // Two cache folders go under Library/Caches, Chrome and com.apple.bird, and they become two
  // children of user_caches. Logs is left empty, Slack gets a settings file next to its Cache, and
  // npm gets one index file.
  testing::write_file(home / "Library/Caches/Google/Chrome/Default/data", "x");
  testing::write_file(home / "Library/Caches/com.apple.bird/db", "x");
  testing::make_dirs(home / "Library/Logs");
  testing::write_file(home / "Library/Application Support/Slack/Local State", "{}");
  testing::write_file(home / "Library/Application Support/Slack/Cache/data", "x");
  testing::write_file(home / ".npm/_cacache/index", "x");
  const std::string h = home.path();

  Output plain = nimbra_call(root.path(), "scan_caches", "");
  ASSERT_EQ(plain.code, 0) << plain.out;
  Json rows = parsed(plain.out, h);
  // The scan answers 56 rows, against the 59 rows of the catalogue.
  ASSERT_EQ(rows.size(), 56u);
  // com.apple.bird is grouped under the key "@apple" with the label macOS, and Google maps to
  // Chrome with a bundle hint. Each child lists its member folders and a member_count.
  EXPECT_EQ(to_json_text(rows[0]),
            R"J({"id":"user_caches","label":"Caches de apps","description":"~/Library/Caches — caches que os apps recriam sozinhos (detalhado por app).","rel_path":"Library/Caches","category":"system","risk":"low","default_selected":false,)J"
            R"J("path":"~H/Library/Caches","exists":true,"size_bytes":"#","entries":2,"nested_in":null,"safety":"safe","children":[)J"
            R"J({"id":"user_caches/Google","bucket":"user_caches","key":"Google","label":"Google Chrome","kb":"chrome","category":"browser","safety":"safe","default_selected":true,"size_bytes":"#","members":["Google"],"member_count":1,"path":"~H/Library/Caches/Google","app_path":null,"bundle_hint":"com.google.Chrome","running":null},)J"
            R"J({"id":"user_caches/@apple","bucket":"user_caches","key":"@apple","label":"macOS","kb":"apple","category":"system","safety":"safe","default_selected":false,"size_bytes":"#","members":["com.apple.bird"],"member_count":1,"path":"~H/Library/Caches/com.apple.bird","app_path":null,"bundle_hint":null,"running":null}]})J");
  // The empty Logs folder exists, with size 0 and 0 entries, and its row has no children key.
  EXPECT_EQ(to_json_text(rows[1]),
            R"J({"id":"user_logs","label":"Logs do usuário","description":"~/Library/Logs — registros de diagnóstico antigos (detalhado por app).","rel_path":"Library/Logs","category":"system","risk":"low","default_selected":false,"path":"~H/Library/Logs","exists":true,"size_bytes":0,"entries":0,"nested_in":null,"safety":"safe"})J");
  // Slack's child cleans only Cache and reports "Local State" as kept, with the reason "settings".
  EXPECT_EQ(to_json_text(rows[2]["children"]),
            R"J([{"id":"app_support_caches/Slack","bucket":"app_support_caches","key":"Slack","label":"Slack","kb":"slack","category":"communication","safety":"safe","default_selected":true,"size_bytes":"#","members":["Cache"],"member_count":1,"path":"~H/Library/Application Support/Slack","cleans":["Cache"],"keeps":[["Local State","settings"]],"app_path":null,"bundle_hint":"com.tinyspeck.slackmacgap","running":null}])J");
  EXPECT_EQ(to_json_text(rows[6]),
            R"J({"id":"npm_cache","label":"Cache do npm","description":"~/.npm/_cacache — pacotes baixados; o npm baixa de novo quando precisar.","rel_path":".npm/_cacache","category":"developer","risk":"low","default_selected":false,"path":"~H/.npm/_cacache","exists":true,"size_bytes":"#","entries":1,"nested_in":null,"safety":"safe"})J");
  // chrome_cache lies inside Library/Caches, so it is marked nested_in user_caches.
  EXPECT_EQ(to_json_text(rows[10]),
            R"J({"id":"chrome_cache","label":"Cache do Chrome","description":"~/Library/Caches/Google/Chrome — cache do navegador.","rel_path":"Library/Caches/Google/Chrome","category":"browser","risk":"low","default_selected":false,"path":"~H/Library/Caches/Google/Chrome","exists":true,"size_bytes":"#","entries":1,"nested_in":"user_caches","safety":"safe"})J");

  Output empty_wl = nimbra_call(root.path(), "scan_caches_with_whitelist", R"J({"wl":{}})J");
  ASSERT_EQ(empty_wl.code, 0);
  // An empty-object whitelist yields exactly the plain scan.
  EXPECT_EQ(parsed(empty_wl.out, h), rows);

  // The whitelist is given here as two lists: target ids first, then paths relative to the home.
  Output by_path =
      nimbra_call(root.path(), "scan_caches_with_whitelist", R"J({"wl":[["chrome_cache"],["Library/Caches/com.apple.bird"]]})J");
  ASSERT_EQ(by_path.code, 0);
  Json kept = parsed(by_path.out, h);
  // Excluding chrome_cache drops one row, so 56 rows become 55.
  EXPECT_EQ(kept.size(), 55u);
  EXPECT_EQ(kept[0]["entries"], 0);  // Google holds the excluded Chrome cache, bird is excluded
  EXPECT_FALSE(kept[0].contains("children"));

  struct Bad {
    std::string args, answer;
  };
  // Only the first case checks the full message. Every case must exit with code 1 and start with
  // the `wl` prefix.
  const Bad bad[] = {
      {"", R"J("invalid args `wl` for command `scan_caches_with_whitelist`: command scan_caches_with_whitelist missing required key wl")J"},
      {R"J({"wl":null})J", ""},
      {R"J({"wl":[[1]]})J", ""},
  };
  for (const auto& b : bad) {
    Output o = nimbra_call(root.path(), "scan_caches_with_whitelist", b.args);
    EXPECT_EQ(o.code, 1) << b.args;
    EXPECT_TRUE(o.out.starts_with(R"J("invalid args `wl` for command `scan_caches_with_whitelist`: )J")) << o.out;
    if (!b.answer.empty()) {
      EXPECT_EQ(o.out, b.answer);
    }
  }
}

TEST(CleanCommands, CleanGoldens) {
  TempHome home;
  TempDir root;
  // Files are written after the empty proc folder, so no app counts as running during the clean.
  testing::make_dirs(root / "proc");  // the process table: nothing runs
  testing::write_file(home / "Library/Caches/Google/Chrome/Default/data", "x");
  testing::write_file(home / ".npm/_cacache/index", "x");
  const std::string h = home.path();

  // The request lists Google before chrome_cache, yet the answer puts chrome_cache second.
  // chrome_cache is skipped with 0 bytes as already included in user_caches/Google, and the skip
  // carries both a code and a message.
  Output dry = nimbra_call(root.path(), "clean_selected",
                           R"J({"ids":["npm_cache","user_caches/Google","chrome_cache"],"dryRun":true})J");
  ASSERT_EQ(dry.code, 0) << dry.out;
  EXPECT_EQ(to_json_text(parsed(dry.out, h)),
            R"J({"dry_run":true,"total_bytes":"#","items":[)J"
            R"J({"id":"npm_cache","path":"~H/.npm/_cacache","bytes":"#","entries_removed":1,"errors":[],"to_trash":true,"trash_failed":[],"error_reasons":[],"trash_failed_reasons":[]},)J"
            R"J({"id":"chrome_cache","path":"~H/Library/Caches/Google/Chrome","bytes":0,"entries_removed":0,"errors":[],"skipped_reason":"Já incluído em “Google”","to_trash":true,"trash_failed":[],"skipped":{"code":"already_included","params":{"label":"Google","target":"user_caches/Google"},"message":"Já incluído em “Google”"},"error_reasons":[],"trash_failed_reasons":[]},)J"
            R"J({"id":"user_caches/Google","path":"~H/Library/Caches/Google","bytes":"#","entries_removed":1,"errors":[],"to_trash":true,"trash_failed":[],"error_reasons":[],"trash_failed_reasons":[]}],)J"
            R"J("trashed_bytes":"#","permanent_bytes":0})J");

  // One unknown id fails the whole request with code 1, even though dryRun is false. The later
  // real clean still removes npm's index file, so this call moved nothing.
  Output unknown = nimbra_call(root.path(), "clean_selected", R"J({"ids":["npm_cache","nope/x"],"dryRun":false})J");
  EXPECT_EQ(unknown.code, 1);
  EXPECT_EQ(unknown.out, R"J({"code":"unknown_target","message":"alvo de limpeza desconhecido: nope/x","params":{"target":"nope/x"}})J");

  Output bad_path = nimbra_call(root.path(), "clean_delete_permanently",
                                R"J({"ids":["npm_cache"],"paths":["/etc/passwd"],"wl":{}})J");
  EXPECT_EQ(bad_path.code, 1);
  EXPECT_EQ(bad_path.out, R"J({"code":"unsafe_path","message":"caminho recusado por segurança: /etc/passwd","params":{"path":"/etc/passwd"}})J");

  // The whitelist excludes chrome_cache, so only npm_cache is cleaned, and it goes to the trash as
  // a recorded session.
  Output real = nimbra_call(root.path(), "clean_selected_with_whitelist",
                            R"J({"ids":["npm_cache","chrome_cache"],"dryRun":false,"wl":[["chrome_cache"],[]]})J");
  ASSERT_EQ(real.code, 0) << real.out;
  Json report = parsed(real.out, h);
  ASSERT_EQ(report["items"].size(), 1u);
  EXPECT_EQ(report["items"][0]["entries_removed"], 1);
  // Exactly one trash session exists, which confirms that the earlier dry run and the failed calls
  // recorded nothing.
  Output history = nimbra_call(root.path(), "trash_history", "");
  Json sessions = parse_json(history.out).value()["sessions"];
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0]["source"], "clean");
  // history.out is not normalised, so the original path is compared against the raw home path.
  EXPECT_EQ(sessions[0]["entries"][0]["original"], h + "/.npm/_cacache/index");

  struct Bad {
    std::string command, args, key;
  };
  // Each case names the first key that fails in the handler's read order. For example,
  // clean_selected with ids but no dryRun fails on dryRun, and "ids" as a plain string fails
  // clean_privacy's list read.
  const Bad bad[] = {
      {"clean_selected", R"J({"dryRun":true})J", "ids"},
      {"clean_selected", R"J({"ids":[]})J", "dryRun"},
      {"clean_selected_with_whitelist", R"J({"ids":[],"dryRun":true})J", "wl"},
      {"clean_delete_permanently", R"J({"ids":[],"wl":{}})J", "paths"},
      {"clean_privacy", R"J({"ids":"chrome:cache","dryRun":true})J", "ids"},
  };
  for (const auto& b : bad) {
    Output o = nimbra_call(root.path(), b.command, b.args);
    EXPECT_EQ(o.code, 1) << b.args;
    EXPECT_TRUE(o.out.starts_with("\"invalid args `" + b.key + "` for command `" + b.command + "`: ")) << o.out;
  }
}

TEST(CleanCommands, PrivacyGoldens) {
  TempHome home;
  TempDir root;
  // With the empty process table, the privacy scan reports Chrome as not running.
  testing::make_dirs(root / "proc");  // the process table: nothing runs
  testing::write_file(home / "Library/Caches/Google/Chrome/Default/data", "x");
  const std::string h = home.path();
  Output scan = nimbra_call(root.path(), "scan_privacy", "");
  ASSERT_EQ(scan.code, 0) << scan.out;
  EXPECT_EQ(to_json_text(parsed(scan.out, h)),
            R"J([{"id":"chrome:cache","owner":"chrome","app_name":"Google Chrome","bundle_id":"com.google.Chrome","kind":"cache","default_selected":true,"running":false,"paths":["~H/Library/Caches/Google/Chrome/Default"],"bytes":"#","not_read":[]}])J");
  // The ids differ only in the case of the first letter, and the dry run reports a single item,
  // "chrome:cache".
  Output dry = nimbra_call(root.path(), "clean_privacy", R"J({"ids":["chrome:cache","Chrome:cache"],"dryRun":true})J");
  ASSERT_EQ(dry.code, 0) << dry.out;
  EXPECT_EQ(to_json_text(parsed(dry.out, h)),
            R"J({"dry_run":true,"total_bytes":"#","items":[{"id":"chrome:cache","bytes":"#","paths":["~H/Library/Caches/Google/Chrome/Default"],"trashed":[],"errors":[],"skipped_running":false,"error_reasons":[]}]})J");
}

}  // namespace
}  // namespace nimbra::host
