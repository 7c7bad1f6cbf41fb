// Golden answers of the large-file, duplicate and forgotten-item commands, through the
// nimbra-call program on a temporary home: the dispatcher, argument reading and answers
// the window gets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/testing/fixture.h"
#include "engine/core/json.h"
#include "engine/core/paths.h"
#include "engine/core/runner.h"

namespace nimbra::host {
namespace {

using testing::TempHome;

struct Output {
  int code = -1;
  std::string out;
  std::string err;
};

Output nimbra_call(const std::string& command, const std::string& args) {
  auto run = run_to_exit(CommandSpec{NIMBRA_CALL_PATH, {command, args}, {}, {}}, std::chrono::minutes(5));
  if (!run) return {};
  std::string out = run->out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return {run->exited ? run->code : -1, out, run->err};
}

// Sizes and times vary with the file system and the clock; the home folder's path per run.
std::string golden_form(std::string text, const std::string& home) {
  for (std::size_t at; (at = text.find(home)) != std::string::npos;) text.replace(at, home.size(), "~H");
  auto doc = parse_json(text);
  if (!doc) return "unparsable: " + text;
  std::function<void(Json&)> normalize = [&](Json& v) {
    if (v.is_object()) {
      for (auto& [key, value] : v.items()) {
        if ((key == "size_bytes" || key == "total_bytes" || key == "modified_secs") && value.is_number() && value != 0)
          value = "#";
        else
          normalize(value);
      }
    } else if (v.is_array()) {
      for (auto& item : v) normalize(item);
    }
  };
  normalize(*doc);
  return to_json_text(*doc);
}

void allocated(const std::string& path, off_t bytes, std::int64_t mtime = 1'600'000'000) {
  testing::make_dirs(parent_path(path));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::posix_fallocate(fd, 0, bytes), 0);
  const timespec when[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(::futimens(fd, when), 0);
  ::close(fd);
}

TEST(AnalysisCommands, Goldens) {
  TempHome home;
  const std::string h = *canonical_path(home.path());
  allocated(home / "Downloads/big.iso", 3 << 20);
  allocated(home / "Downloads/Setup.dmg", 1 << 20);
  testing::write_file(home / "Documents/a.txt", "same");
  testing::write_file(home / "Desktop/a.txt", "same");
  testing::write_file(home / "Library/Application Support/MobileSync/Backup/0001/Info.plist",
                      R"(<plist version="1.0"><dict><key>Device Name</key><string>iPhone</string>)"
                      R"(<key>Last Backup Date</key><date>2021-05-06T07:08:09Z</date></dict></plist>)");

  struct Step {
    std::string command, args;
    int code;
    std::string golden;
  };
  const Step steps[] = {
      {"find_large_files", R"({"roots":["~/Downloads","~/Movies"],"minBytes":1048576})", 0,
       R"([{"path":"~H/Downloads/big.iso","size_bytes":"#","modified_secs":"#"},{"path":"~H/Downloads/Setup.dmg","size_bytes":"#","modified_secs":"#"}])"},
      {"find_large_files", R"({"roots":["~/Downloads"],"minBytes":2097152,"minAgeDays":null})", 0,
       R"([{"path":"~H/Downloads/big.iso","size_bytes":"#","modified_secs":"#"}])"},
      {"find_large_files", R"({"roots":["/tmp"],"minBytes":1})", 1,
       R"({"code":"outside_home","message":"/tmp não está dentro da sua pasta de usuário","params":{"path":"/tmp"}})"},
      {"find_large_files", R"({"roots":[],"minBytes":1,"minAgeDays":-1})", 1,
       R"("invalid args `minAgeDays` for command `find_large_files`: invalid value: integer `-1`, expected u64")"},
      {"find_duplicates", R"({"roots":["~/Documents","~/Desktop"],"maxHashBytes":100})", 0,
       R"([{"size_bytes":"#","hash":"83fe82573ab536cf20caf1c78e9801a7debeb96a7f369637f438bb12c0e8021f","paths":["~H/Documents/a.txt","~H/Desktop/a.txt"]}])"},
      {"find_duplicates", R"({"roots":["~/Documents","Desktop"],"maxHashBytes":0})", 0,
       R"([{"size_bytes":"#","hash":"size-only:4","paths":["~H/Documents/a.txt","~H/Desktop/a.txt"]}])"},
      {"find_duplicates", R"({"roots":["/tmp"],"maxHashBytes":0})", 1,
       R"({"code":"outside_home","message":"/tmp não está dentro da sua pasta de usuário","params":{"path":"/tmp"}})"},
      {"scan_forgotten", R"({"minAgeDays":7})", 0,
       R"({"installers":[{"path":"~H/Downloads/Setup.dmg","name":"Setup.dmg","size_bytes":"#","modified_secs":"#","source":"downloads"}],"ios_backups":[{"path":"~H/Library/Application Support/MobileSync/Backup/0001","device_name":"iPhone","product_type":null,"ios_version":null,"last_backup_secs":1620284889,"size_bytes":"#"}],"backups_need_full_disk_access":false,"backups_outside_home":false,"not_read":[]})"},
      {"trash_forgotten", R"({"paths":["~H/Downloads/Setup.dmg","~H/Downloads/big.iso","Downloads/Setup.dmg"],"dryRun":true})", 0,
       R"({"dry_run":true,"total_bytes":"#","trashed":["~H/Downloads/Setup.dmg"],"errors":[],"rejected":[{"code":"unsafe_path","params":{"path":"~H/Downloads/big.iso"},"message":"caminho recusado por segurança: ~H/Downloads/big.iso"},{"code":"path_not_absolute","params":{"path":"Downloads/Setup.dmg"},"message":"Downloads/Setup.dmg: caminho precisa ser absoluto"}],"error_reasons":[]})"},
      {"trash_forgotten", R"({"paths":["~H/Downloads/Setup.dmg"]})", 1,
       R"("invalid args `dryRun` for command `trash_forgotten`: command trash_forgotten missing required key dryRun")"},
  };
  for (const auto& step : steps) {
    std::string args = step.args;
    for (std::size_t at; (at = args.find("~H")) != std::string::npos;) args.replace(at, 2, h);
    Output o = nimbra_call(step.command, args);
    EXPECT_EQ(o.code, step.code) << step.command << " " << step.args;
    EXPECT_EQ(golden_form(o.out, h), step.golden) << step.command << " " << step.args;
    EXPECT_EQ(o.err, "") << step.command;
  }
}

}  // namespace
}  // namespace nimbra::host
