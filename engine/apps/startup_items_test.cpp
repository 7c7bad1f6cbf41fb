#include "engine/apps/startup_items.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdint>
#include <map>
#include <optional>

#include "base/testing/fixture.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/property_list.h"

namespace nimbra {
namespace {

using testing::read_file;
using testing::TempHome;
using testing::write_file;

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// An agent with RunAtLoad true and no Disabled entry.
const std::string kPlain = kHead +
                           "<dict>\n\t<key>Label</key>\n\t<string>com.example.agent</string>\n"
                           "\t<key>RunAtLoad</key>\n\t<true/>\n</dict>\n</plist>\n";

// Nested dictionaries, one of them holding its own Disabled key set to true.
const std::string kNested = kHead +
                            "<dict>\n\t<key>Label</key>\n\t<string>com.example.nested</string>\n"
                            "\t<key>KeepAlive</key>\n\t<dict>\n\t\t<key>Disabled</key>\n\t\t<true/>\n"
                            "\t\t<key>SuccessfulExit</key>\n\t\t<false/>\n\t</dict>\n"
                            "\t<key>Sockets</key>\n\t<dict>\n\t\t<key>L</key>\n\t\t<dict/>\n\t</dict>\n"
                            "</dict>\n</plist>\n";

// A binary property list as macOS writes agents: Label, RunAtLoad and, when given, Disabled.
std::string binary_agent(std::optional<bool> disabled) {
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "Label", plist_new_string("com.example.binary"));
  plist_dict_set_item(dict, "RunAtLoad", plist_new_bool(1));
  if (disabled) plist_dict_set_item(dict, "Disabled", plist_new_bool(*disabled ? 1 : 0));
  char* bytes = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(dict, &bytes, &length);
  std::string out(bytes, length);
  plist_to_bin_free(bytes);
  plist_free(dict);
  return out;
}

std::string with_disabled(const std::string& value) {
  return kHead + "<dict>\n\t<key>Label</key>\n\t<string>x</string>\n\t<key>Disabled</key>\n\t" + value +
         "\n\t<key>KeepAlive</key>\n\t<true/>\n</dict>\n</plist>\n";
}

TEST(LaunchAgentText, EnabledTestReadsOnlyTheTopLevelDisabledKey) {
  const std::pair<std::string, bool> cases[] = {
      {kPlain, true},
      {kNested, true},  // the nested Disabled key does not count
      {with_disabled("<true/>"), false},
      {with_disabled("<false/>"), true},  // KeepAlive's true elsewhere does not count
      {kHead + "<dict><key>Disabled</key> \r\n\t <true/></dict>", false},
      {kHead + "<dict><key>Disabled</key><string>x</string><true/></dict>", true},
      {kHead + "<dict><!-- <dict> --><key>Disabled</key><true/></dict>", false},  // comments skipped
      {kHead + "<dict><key>Label</key><string><![CDATA[</dict>]]></string><key>Disabled</key><true/></dict>", false},
      {"<key>Disabled</key><true/>", true},  // no dictionary at all
      {"", true},
  };
  for (const auto& [text, enabled] : cases) EXPECT_EQ(launch_agent_text_enabled(text), enabled) << text;
}

TEST(LaunchAgentText, SwitchEditsTheTopLevelDictionaryOnly) {
  const std::string entry = "\t<key>Disabled</key>\n\t<true/>\n</dict>\n</plist>\n";
  const std::string plain_disabled = kPlain.substr(0, kPlain.rfind("</dict>")) + entry;
  struct Case {
    std::string text;
    bool enabled;
    std::optional<std::string> out;
  };
  const std::string nested_disabled = kNested.substr(0, kNested.rfind("</dict>")) + entry;
  const Case cases[] = {
      {kPlain, false, plain_disabled},
      {plain_disabled, true, kPlain.substr(0, kPlain.rfind("</dict>")) + "\t\n</dict>\n</plist>\n"},
      {kPlain, true, kPlain},                  // enabling without an entry changes nothing
      {plain_disabled, false, plain_disabled},  // already disabled
      {with_disabled("<false/>"), false, with_disabled("<true/>")},
      {with_disabled("<true/>"), true,
       kHead + "<dict>\n\t<key>Label</key>\n\t<string>x</string>\n\t\n\t<key>KeepAlive</key>\n\t<true/>\n</dict>\n</plist>\n"},
      {kNested, false, nested_disabled},  // inserted before the last "</dict>" only
      {nested_disabled, true, kNested.substr(0, kNested.rfind("</dict>")) + "\t\n</dict>\n</plist>\n"},
      {kHead + "<dict><key>Disabled</key>  <true/></dict>", true, kHead + "<dict></dict>"},
      // Layouts the edit cannot bring to the wanted state: nothing is written.
      {with_disabled("<string>yes</string>"), false, std::nullopt},
      {kHead + "<array></array>", false, std::nullopt},
      {"bplist00\x01\x02", false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(switch_launch_agent_text(c.text, c.enabled), c.out) << c.text << " -> " << c.enabled;
    if (c.out) {
      EXPECT_EQ(launch_agent_text_enabled(*c.out), c.enabled);
    }
  }
}

class StartupFixture : public ::testing::Test {
 protected:
  std::string agents() const { return home / "Library/LaunchAgents"; }
  std::string agent(const std::string& name) const { return agents() + "/" + name; }
  TempHome home;
};

TEST_F(StartupFixture, NoFolderIsAnEmptyList) {
  auto items = list_startup_items();
  ASSERT_TRUE(items);
  EXPECT_TRUE(items->empty());
}

// A folder that is there but cannot be looked up is a failure, never "no startup items".
TEST(StartupItems, AFolderThatCannotBeLookedUpIsAFailure) {
  struct Case {
    const char* name;
    const char* link;    // made a link ...
    const char* target;  // ... to this (relative to the home folder when not absolute)
  };
  const Case cases[] = {
      {"a link loop", "Library/LaunchAgents", "Library/LaunchAgents"},
      {"a link to a disk not connected", "Library/LaunchAgents", "/Volumes/Gone/LaunchAgents"},
      {"a loop above it", "Library", "Library"},
  };
  for (const auto& c : cases) {
    TempHome home;
    testing::make_dirs(home / "Library");
    const std::string link = home / c.link;
    ::rmdir(link.c_str());
    const std::string target = c.target[0] == '/' ? c.target : home / c.target;
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << c.name;
    auto items = list_startup_items();
    ASSERT_FALSE(items) << c.name;
    EXPECT_TRUE(items.error().text.starts_with("Failed to read LaunchAgents dir " + (home / "Library/LaunchAgents") + ": "))
        << c.name << ": " << items.error().text;
  }
}

// Every agent there is a row, so the count is every agent there: a binary property list is
// read as one (a normal form on macOS), and one whose state could not be read (a link that
// leads nowhere, a broken binary list, one too long, one that may not be read) is listed as
// not read, its state unknown, never left out.
TEST_F(StartupFixture, ListsEveryAgentAndSaysWhichCouldNotBeRead) {
  testing::make_dirs(agents());
  write_file(agent("com.example.agent.plist"), kPlain);
  write_file(agent("com.example.off.plist"), with_disabled("<true/>"));
  write_file(agent("com.example.binary.plist"), binary_agent(std::nullopt));
  write_file(agent("com.example.binary-off.plist"), binary_agent(true));
  write_file(agent("com.example.binary-on.plist"), binary_agent(false));
  write_file(agent("com.example.broken.plist"), std::string("bplist00\xd1\x01\x02\xff\xfe", 13));
  write_file(agent("com.example.long.plist"), kPlain + std::string(kLaunchAgentSizeLimit, ' '));
  write_file(agent(".plist"), kPlain);
  write_file(agent("notes.txt"), kPlain);
  write_file(agent("upper.PLIST"), kPlain);
  testing::make_dirs(agent("folder.plist"));
  write_file(home / "elsewhere.plist", with_disabled("<true/>"));
  ASSERT_EQ(::symlink((home / "elsewhere.plist").c_str(), agent("linked.plist").c_str()), 0);
  ASSERT_EQ(::symlink((home / "missing").c_str(), agent("dangling.plist").c_str()), 0);
  if (::geteuid() != 0) {
    write_file(agent("locked.plist"), kPlain);
    ::chmod(agent("locked.plist").c_str(), 0);
  }

  auto items = list_startup_items();
  ASSERT_TRUE(items) << fmt_core_error(items.error());
  // label: enabled, or nothing when not read
  std::map<std::string, std::optional<bool>> seen;
  for (const auto& item : *items) {
    EXPECT_EQ(item.id, "launch_agent_" + item.label);
    EXPECT_EQ(item.path, agent(item.label + ".plist"));
    EXPECT_EQ(item.kind, "launch_agent");
    EXPECT_FALSE(item.managed_by_system);
    if (item.not_read) {
      EXPECT_FALSE(item.enabled) << item.label;
    }
    seen[item.label] = item.not_read ? std::nullopt : std::optional<bool>(item.enabled);
  }
  std::map<std::string, std::optional<bool>> expected{
      {"", true},
      {"com.example.agent", true},
      {"com.example.off", false},
      {"com.example.binary", true},
      {"com.example.binary-off", false},
      {"com.example.binary-on", true},
      {"com.example.broken", std::nullopt},
      {"com.example.long", std::nullopt},
      {"linked", false},
      {"dangling", std::nullopt},
  };
  if (::geteuid() != 0) expected["locked"] = std::nullopt;
  EXPECT_EQ(seen, expected);

  // A binary agent is listed, yet its switch leaves it as it is and says why.
  const std::string before = read_file(agent("com.example.binary-on.plist"));
  auto switched = set_launch_agent_disabled(agent("com.example.binary-on.plist"), false);
  ASSERT_FALSE(switched);
  EXPECT_EQ(switched.error().api.code, "launch_agent_unswitchable");
  EXPECT_EQ(read_file(agent("com.example.binary-on.plist")), before);
}

TEST_F(StartupFixture, ItemJsonFieldOrder) {
  StartupItem item{"launch_agent_a", "a", "launch_agent", "/h/a.plist", false, false};
  EXPECT_EQ(to_json(item).dump(),
            R"({"id":"launch_agent_a","label":"a","kind":"launch_agent","path":"/h/a.plist","enabled":false,"managed_by_system":false,"not_read":false})");
}

TEST_F(StartupFixture, SwitchOffAndOnAgainKeepsTheModeAndLeavesNoTemporaryFile) {
  testing::make_dirs(agents());
  const std::string path = agent("com.example.agent.plist");
  write_file(path, kPlain);
  ::chmod(path.c_str(), 0640);

  ASSERT_TRUE(set_launch_agent_disabled(path, false));
  EXPECT_FALSE(launch_agent_text_enabled(read_file(path)));
  EXPECT_FALSE(list_startup_items()->at(0).enabled);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  ASSERT_TRUE(set_launch_agent_disabled(path, true));
  EXPECT_TRUE(list_startup_items()->at(0).enabled);
  EXPECT_EQ(read_file(path), kPlain.substr(0, kPlain.rfind("</dict>")) + "\t\n</dict>\n</plist>\n");

  std::size_t entries = 0;
  FolderLister lister = FolderLister::open(agents());
  while (lister.next()) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(StartupFixture, SwitchRefusesPathsOutsideTheFolder) {
  testing::make_dirs(agents() + "/sub");
  testing::make_dirs(home / "Library/Other");
  write_file(agent("sub/x.plist"), kPlain);
  write_file(home / "Library/Other/x.plist", kPlain);
  write_file(home / "real.plist", kPlain);
  ASSERT_EQ(::symlink((home / "Library/Other").c_str(), agent("hop").c_str()), 0);

  const std::string outside[] = {
      "/Library/LaunchAgents/com.example.agent.plist",
      agent("sub/x.plist"),
      agent("../Other/x.plist"),
      agent("sub/../../Other/x.plist"),
      agent("hop/x.plist"),  // a link among the folders on the way
      agent(".."),
      agents(),
  };
  for (const auto& path : outside) {
    auto done = set_launch_agent_disabled(path, false);
    ASSERT_FALSE(done) << path;
    const ApiError api = to_api_error(done.error());
    EXPECT_EQ(api.code, "launch_agent_outside") << path;
    EXPECT_EQ(api.params.at("dir"), agents());
    EXPECT_EQ(api.message, "só é possível alterar LaunchAgents em " + agents());
  }
  EXPECT_EQ(read_file(agent("sub/x.plist")), kPlain);
  EXPECT_EQ(read_file(home / "Library/Other/x.plist"), kPlain);

  // Named inside the folder but resolving to it: accepted.
  write_file(agent("inside.plist"), kPlain);
  EXPECT_TRUE(set_launch_agent_disabled(agent("sub/../inside.plist"), false));
  EXPECT_FALSE(launch_agent_text_enabled(read_file(agent("inside.plist"))));
}

// Each refusal has a code and a kind the screens word in their language: only an agent that
// is not there is "no longer exists"; one that is there but no file, or that could not be
// reached, read or edited, says so. Nothing is written.
TEST_F(StartupFixture, SwitchErrorsAreClearAndWriteNothing) {
  testing::make_dirs(agents());
  write_file(home / "real.plist", kPlain);
  ASSERT_EQ(::symlink((home / "real.plist").c_str(), agent("link.plist").c_str()), 0);
  ASSERT_EQ(::symlink(agent("loop.plist").c_str(), agent("loop.plist").c_str()), 0);
  ASSERT_EQ(::mkfifo(agent("pipe.plist").c_str(), 0644), 0);
  testing::make_dirs(agent("folder.plist"));
  write_file(agent("odd.plist"), with_disabled("<string>yes</string>"));
  write_file(agent("binary.plist"), std::string("bplist00\xd1\x01\xff", 11));

  struct Case {
    std::string path;
    std::string code;
    std::string reason_kind;  // "" when the record has none
  };
  const Case cases[] = {
      {agent("missing.plist"), "no_longer_exists", ""},
      {agent("link.plist"), "symlink_unsupported", ""},
      {agent("loop.plist"), "symlink_unsupported", ""},
      {agent("pipe.plist"), "io_at", "not_a_file"},
      {agent("folder.plist"), "io_at", "not_a_file"},
      {agent("odd.plist"), "launch_agent_unswitchable", ""},
      {agent("binary.plist"), "launch_agent_unswitchable", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto done = set_launch_agent_disabled(c.path, false);
    ASSERT_FALSE(done);
    const ApiError api = to_api_error(done.error());
    EXPECT_EQ(api.code, c.code);
    EXPECT_EQ(api.params.at("path"), c.path);
    EXPECT_EQ(api.params.contains("reason_kind") ? api.params.at("reason_kind") : "", c.reason_kind);
  }
  EXPECT_EQ(read_file(home / "real.plist"), kPlain);
  EXPECT_EQ(read_file(agent("odd.plist")), with_disabled("<string>yes</string>"));
}

// A folder the user may not enter hides its agents; it does not make them gone: switching
// one says the folder was refused (permission), never "not found".
TEST_F(StartupFixture, AFolderThatCannotBeEnteredIsNoAgentGone) {
  testing::make_dirs(agents());
  write_file(agent("x.plist"), kPlain);
  for (const std::string& dir : {parent_path(home.path()), home.path(), home / "Library"}) ::chmod(dir.c_str(), 0755);
  ::chmod(agent("x.plist").c_str(), 0644);
  for (mode_t mode : {0000, 0300, 0100}) {
    SCOPED_TRACE(mode);
    ::chmod(agents().c_str(), mode);
    const std::string got = testing::run_unprivileged([&] {
      auto done = set_launch_agent_disabled(agent("x.plist"), false);
      if (done) return std::string("switched");
      const ApiError api = to_api_error(done.error());
      return api.code + " " + (api.params.contains("reason_kind") ? api.params.at("reason_kind") : "-");
    });
    ::chmod(agents().c_str(), 0755);
    EXPECT_EQ(got, "io_at permission");
  }
  EXPECT_EQ(read_file(agent("x.plist")), kPlain);
}

}  // namespace
}  // namespace nimbra
