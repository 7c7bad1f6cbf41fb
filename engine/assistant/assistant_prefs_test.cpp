#include "engine/assistant/assistant_prefs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "base/system_roots.h"
#include "base/testing/fixture.h"
#include "platform/file_reads.h"

namespace nimbra {
namespace {

using testing::TempHome;

std::string prefs_file(const TempHome& home) { return home / "Library/Application Support/Nimbra Pro/assistant-prefs.json"; }

// The preferences read, failing the test when they could not be.
AssistantPrefs loaded() {
  auto prefs = load_assistant_prefs();
  EXPECT_TRUE(prefs) << (prefs ? "" : prefs.error().text);
  return prefs ? *prefs : AssistantPrefs{"(not read)", "", "", false};
}

TEST(AssistantPrefs, FileIsTakenWholeOrNotAtAll) {
  const AssistantPrefs defaults;
  const AssistantPrefs anthropic{"anthropic", "claude-haiku-5-5", "high", true};
  struct Case {
    const char* content;
    AssistantPrefs expected;
  } cases[] = {
      {R"({"provider":"anthropic","model":"claude-haiku-5-5","effort":"high","persistTranscripts":true})", anthropic},
      {"\n\t {\"extra\":[1],\"provider\":\"anthropic\",\"model\":\"claude-haiku-5-5\",\"effort\":\"high\","
       "\"persistTranscripts\":true} \n",
       anthropic},
      {R"(["anthropic","claude-haiku-5-5","high",true])", anthropic},
      {R"({"extra":1,"extra":2,"provider":"anthropic","model":"claude-haiku-5-5","effort":"high","persistTranscripts":true})",
       anthropic},
      {R"({"provider":"anthropic","model":"claude-haiku-5-5","effort":"high"})", defaults},
      {R"({"provider":"anthropic","model":"m","effort":"high","persistTranscripts":"true"})", defaults},
      {R"({"provider":"anthropic","provider":"openrouter","model":"m","effort":"high","persistTranscripts":true})",
       defaults},
      {R"({"provider":"anthropic","model":"m","effort":"high","persistTranscripts":true} x)", defaults},
      {R"(["anthropic","m","high"])", defaults},
      {"", defaults},
  };
  TempHome home;
  EXPECT_EQ(loaded(), defaults);  // no file
  for (const Case& c : cases) {
    testing::write_file(prefs_file(home), c.content);
    EXPECT_EQ(loaded(), c.expected) << c.content;
    EXPECT_EQ(testing::read_file(prefs_file(home)), c.content);  // never touched by reading
  }
}

TEST(AssistantPrefs, SavedPrettyInFieldOrderWithoutFinalNewline) {
  TempHome home;
  ASSERT_TRUE(save_assistant_prefs({"anthropic", "unlisted", "extreme", false}));
  EXPECT_EQ(testing::read_file(prefs_file(home)),
            "{\n  \"provider\": \"anthropic\",\n  \"model\": \"unlisted\",\n  \"effort\": \"extreme\",\n"
            "  \"persistTranscripts\": false\n}");
}

// A save replaces the file by renaming a finished copy over it, so the old file is never
// truncated in place: whoever holds it still sees it whole.
TEST(AssistantPrefs, SaveReplacesTheFileInsteadOfRewritingIt) {
  TempHome home;
  ASSERT_TRUE(save_assistant_prefs({"openrouter", "a", "low", false}));
  const std::string file = prefs_file(home);
  ASSERT_EQ(::link(file.c_str(), (home / "old-prefs").c_str()), 0);
  const std::string before = testing::read_file(file);
  ASSERT_TRUE(save_assistant_prefs({"anthropic", "b", "high", true}));
  EXPECT_EQ(testing::read_file(home / "old-prefs"), before);
  EXPECT_EQ(loaded(), (AssistantPrefs{"anthropic", "b", "high", true}));
  FolderLister listing = FolderLister::open(parent_path(file));
  ASSERT_TRUE(listing);
  while (const FolderEntry* child = listing.next())
    if (!child->name.ends_with(".lock")) { EXPECT_EQ(child->name, "assistant-prefs.json"); }
}

TEST(AssistantPrefs, SaveFailureIsAnIoError) {
  TempHome home;
  testing::write_file(home / "Library/Application Support", "not a folder");
  auto saved = save_assistant_prefs({});
  ASSERT_FALSE(saved);
  EXPECT_EQ(to_api_error(saved.error()).code, "io");
  EXPECT_EQ(loaded(), AssistantPrefs{});
}

// One read of the file fails as the system answers it.
struct FailOneRead : reads::ReadHook {
  std::string path;
  reads::Read read;
  int errnum;
  int on_read(reads::Read r, const std::string& p) override { return r == read && p == path ? errnum : 0; }
};

// A file that is there but could not be read is a failure of the load and of the save, never
// the defaults: a save of them would replace the user's choices, and a request would go to a
// provider the user did not pick. The file is left byte for byte.
TEST(AssistantPrefs, AFileThatCouldNotBeReadIsAFailureAndIsNeverReplaced) {
  const std::string mine = R"({"provider":"anthropic","model":"claude-sonnet-5-5","effort":"high","persistTranscripts":true})";
  struct Case {
    const char* name;
    std::function<void(const std::string& file)> spoil;  // makes the file unreadable
    reads::Read read = reads::Read::open;                // or the read the hook fails
    int hooked = 0;                                      // with this errno
    const char* words;                                   // the system's words in the error
  } cases[] = {
      // Denied by the system too where the tests do not run as root.
      {"no permission", [](const std::string& file) { ::chmod(file.c_str(), 0); }, reads::Read::open, EACCES,
       "(os error 13)"},
      {"a disk error", [](const std::string&) {}, reads::Read::read, EIO, "(os error 5)"},
      {"a pipe",
       [](const std::string& file) {
         ::unlink(file.c_str());
         ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
       },
       reads::Read::open, 0, "(os error 22)"},
      {"a loop of links",
       [](const std::string& file) {
         ::unlink(file.c_str());
         ASSERT_EQ(::symlink(file.c_str(), file.c_str()), 0);
       },
       reads::Read::open, 0, "(os error 40)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    const std::string file = prefs_file(home);
    testing::write_file(file, mine);
    c.spoil(file);
    struct stat before{};
    ASSERT_EQ(::lstat(file.c_str(), &before), 0);
    const std::string bytes = S_ISREG(before.st_mode) ? testing::read_file(file) : "";
    FailOneRead hook;
    hook.path = file;
    hook.read = c.read;
    hook.errnum = c.hooked;
    if (c.hooked) reads::set_read_hook_for_tests(&hook);
    auto prefs = load_assistant_prefs();
    auto saved = save_assistant_prefs({"openrouter", "deepseek/deepseek-chat", "low", false});
    reads::set_read_hook_for_tests(nullptr);
    ASSERT_FALSE(prefs);
    EXPECT_EQ(to_api_error(prefs.error()).code, "io");
    EXPECT_NE(prefs.error().text.find(file), std::string::npos) << prefs.error().text;
    EXPECT_NE(prefs.error().text.find(c.words), std::string::npos) << prefs.error().text;
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, prefs.error().text);
    struct stat after{};
    ASSERT_EQ(::lstat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (S_ISREG(after.st_mode)) {
      EXPECT_EQ(testing::read_file(file), bytes);
    }
    FolderLister listing = FolderLister::open(parent_path(file));
    ASSERT_TRUE(listing);
    while (const FolderEntry* child = listing.next())
      if (!child->name.ends_with(".lock")) { EXPECT_EQ(child->name, "assistant-prefs.json"); }
  }
}

// Only "no such file" is no file: a folder on the way that is not there, or a link at the
// file that leads nowhere. A link, a pipe or a loop where a folder on the way should be, or
// a link at the file onto a disk that is not connected, may hide the user's file: a failure
// naming where it was looked for.
TEST(AssistantPrefs, OnlyNoSuchFileGivesTheDefaults) {
  struct Case {
    const char* name;
    const char* at;  // below the home: replaced by the shape
    const char* shape;
    bool defaults;
  } cases[] = {
      {"no Library folder", "Library", nullptr, true},
      {"no folder of ours", "Library/Application Support/Nimbra Pro", nullptr, true},
      {"a link that leads nowhere at the file", "Library/Application Support/Nimbra Pro/assistant-prefs.json",
       "nowhere", true},
      {"a link onto a disk not connected at the file",
       "Library/Application Support/Nimbra Pro/assistant-prefs.json", "volume", false},
      {"a link where our folder should be", "Library/Application Support/Nimbra Pro", "elsewhere", false},
      {"a link that leads nowhere where a folder above should be", "Library/Application Support", "nowhere", false},
      {"a loop where a folder above should be", "Library", "loop", false},
      {"a pipe where our folder should be", "Library/Application Support/Nimbra Pro", "pipe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    testing::StandInTools tools;
    testing::write_file(prefs_file(home), R"({"provider":"anthropic"})");
    testing::make_dirs(home / "Elsewhere");
    testing::write_file(home / "Elsewhere/assistant-prefs.json", R"({"provider":"anthropic"})");
    const std::string at = home / c.at;
    std::filesystem::remove_all(at);
    const std::string shape = c.shape ? c.shape : "";
    if (shape == "nowhere") {
      ASSERT_EQ(::symlink((at + ".gone").c_str(), at.c_str()), 0);
    }
    if (shape == "volume") {
      ASSERT_EQ(::symlink(system_path("/Volumes/Unplugged/prefs.json").c_str(), at.c_str()), 0);
    }
    if (shape == "elsewhere") {
      ASSERT_EQ(::symlink((home / "Elsewhere").c_str(), at.c_str()), 0);
    }
    if (shape == "loop") {
      ASSERT_EQ(::symlink(at.c_str(), at.c_str()), 0);
    }
    if (shape == "pipe") {
      ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    }
    auto prefs = load_assistant_prefs();
    if (c.defaults) {
      ASSERT_TRUE(prefs) << prefs.error().text;
      EXPECT_EQ(*prefs, AssistantPrefs{});
    } else {
      ASSERT_FALSE(prefs);
      EXPECT_NE(prefs.error().text.find(home / "Library"), std::string::npos) << prefs.error().text;
    }
  }
}

// Only this app writes the file, so one it cannot use is its own broken save: the defaults,
// and the next save keeps the broken one aside instead of dropping it.
TEST(AssistantPrefs, ABrokenFileGivesTheDefaultsAndIsSetAsideBySaving) {
  TempHome home;
  const std::string file = prefs_file(home);
  testing::write_file(file, R"({"provider":"anthropic")");
  EXPECT_EQ(loaded(), AssistantPrefs{});
  const AssistantPrefs mine{"anthropic", "claude-sonnet-5-5", "high", true};
  ASSERT_TRUE(save_assistant_prefs(mine));
  EXPECT_EQ(loaded(), mine);
  int kept = 0;
  FolderLister listing = FolderLister::open(parent_path(file));
  ASSERT_TRUE(listing);
  while (const FolderEntry* child = listing.next())
    if (child->name.starts_with("assistant-prefs.json.corrupt-")) {
      ++kept;
      EXPECT_EQ(testing::read_file(join_path(parent_path(file), child->name)), R"({"provider":"anthropic")");
    }
  EXPECT_EQ(kept, 1);
}

}  // namespace
}  // namespace nimbra
