#include "engine/assistant/assistant_prefs.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "base/testing/fixture.h"

namespace nimbra {
namespace {

using testing::TempHome;

std::string prefs_file(const TempHome& home) { return home / "Library/Application Support/Nimbra Pro/assistant-prefs.json"; }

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
  EXPECT_EQ(load_assistant_prefs(), defaults);  // no file
  for (const Case& c : cases) {
    testing::write_file(prefs_file(home), c.content);
    EXPECT_EQ(load_assistant_prefs(), c.expected) << c.content;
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
  EXPECT_EQ(load_assistant_prefs(), (AssistantPrefs{"anthropic", "b", "high", true}));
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
  EXPECT_EQ(load_assistant_prefs(), AssistantPrefs{});
}

}  // namespace
}  // namespace nimbra
