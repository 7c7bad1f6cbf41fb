#include "engine/apps/login_items.h"

#include <gtest/gtest.h>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

TEST(LoginItems, TheScriptNamesTheItemInItsThreeLines) {
  EXPECT_EQ(login_item_script("Acme Notes"),
            "tell application \"System Events\"\n"
            "if exists login item \"Acme Notes\" then\n"
            "delete login item \"Acme Notes\"\n"
            "return \"removed\"\n"
            "end if\n"
            "end tell\n"
            "return \"none\"");
}

TEST(LoginItems, NamesThatCouldLeaveTheQuotedTextAreRefused) {
  // Each row pairs a name with whether it is allowed. Quotes and backslashes are refused by the
  // check's own test. The other refusals (empty, padded with spaces, a slash, "..") can only come
  // from is_plain_component.
  const std::vector<std::pair<std::string, bool>> table = {
      {"Acme Notes", true},  {"Café", true},          {"Say \"Hi\"", false}, {"Back\\slash", false},
      {"", false},           {" Lead", false},        {"Trail ", false},     {"a/b", false},
      {"..", false},
  };
  for (const auto& [name, allowed] : table) EXPECT_EQ(login_item_name_allowed(name), allowed) << name;
}

// osascript that keeps the script it was given and counts its runs (a script spans lines,
// so the one-line argv log cannot hold it).
void osascript_replying(testing::StandInTools& tools, const std::string& out, int code, const std::string& err) {
  tools.add_script("/usr/bin/osascript", "printf '%s' \"$2\" > \"$0.script\"; echo run >> \"$0.runs\"\nprintf '%s' '" +
                                             out + "'; printf '%s' '" + err + "' >&2; exit " + std::to_string(code));
}

TEST(LoginItems, TheRepliesOfTheScript) {
  testing::StandInTools tools;
  struct Case {
    std::string out;
    int code;
    std::string err;
    bool removed;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"removed\n", 0, "", true, std::nullopt},
      {"none\n", 0, "", false, std::nullopt},
      {"", 1, "execution error: Not authorised to send Apple events to System Events. (-1743)\n", false,
       "Login: execution error: Not authorised to send Apple events to System Events. (-1743)"},
  };
  const std::string runs = tools.root() + "/usr/bin/osascript.runs";
  for (const auto& c : cases) {
    // The tool is replaced before each call, but the runs file is not reset, so it counts runs
    // across all three cases.
    osascript_replying(tools, c.out, c.code, c.err);
    LoginItemRemoval done = remove_login_item("Acme");
    EXPECT_EQ(done.removed, c.removed) << c.out;
    EXPECT_EQ(done.error, c.error) << c.out;
    EXPECT_EQ(testing::read_file(tools.root() + "/usr/bin/osascript.script"), login_item_script("Acme"));
  }
  // The call log keeps only the first line of each argument, here the script's opening line. That
  // is why the whole script is compared through the .script file.
  EXPECT_EQ(tools.calls("/usr/bin/osascript")[0], "-e\ttell application \"System Events\"");
  EXPECT_EQ(testing::read_file(runs), "run\nrun\nrun\n");
  // A refused name must start no run, so the count stays at three.
  EXPECT_FALSE(remove_login_item("Say \"Hi\"").removed);
  EXPECT_EQ(testing::read_file(runs), "run\nrun\nrun\n");
}

}  // namespace
}  // namespace nimbra
