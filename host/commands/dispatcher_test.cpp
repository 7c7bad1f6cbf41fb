/*
 * Tests the dispatcher's exact name lookup, its command table, and two sync commands, judged by
 * their replies and their effects on the keep-in-menu-bar flag and the set_tray_labels hook. Most
 * cases go through `call`, which gives the answer as a CallResult with ok and json.
 */
#include "host/commands/dispatcher.h"

#include <gtest/gtest.h>

#include "host/commands/command.h"
#include "host/commands/test_call.h"

namespace nimbra::host {
namespace {

TEST(Dispatcher, NamesMatchExactly) {
  Dispatcher d({});
  // Each name differs from set_keep_in_menu_bar by case, a space at either end or a cut-short
  // prefix, so a lookup that trimmed, folded case or matched prefixes would let one through.
  for (std::string name : {"Set_keep_in_menu_bar", " set_keep_in_menu_bar", "set_keep_in_menu_bar ", "set_keep",
                           "", "no_such_command"}) {
    CallResult r = call(d, name, R"({"enabled":true})");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.json, to_json_text(Json("Command " + name + " not found")));
  }
  // No rejected name reached the command, so the flag keeps its false start.
  EXPECT_FALSE(d.keep_in_menu_bar().load());
}

TEST(Dispatcher, TableNamesAreUniqueAndEachHasTheFunctionOfItsKind) {
  std::set<std::string_view> seen;
  for (const CommandEntry& e : command_table()) {
    EXPECT_TRUE(seen.insert(e.name).second) << e.name;
    // Async entries must have prepare and the others run; only the function their kind uses is
    // checked.
    if (e.kind == CommandKind::async)
      EXPECT_NE(e.prepare, nullptr) << e.name;
    else
      EXPECT_NE(e.run, nullptr) << e.name;
  }
}

TEST(Dispatcher, SyncCommandsAnswerBeforeDispatchReturns) {
  Dispatcher d({});
  // Set inside the reply itself, so checking it right after dispatch proves the answer came before
  // dispatch returned.
  bool answered = false;
  d.dispatch("set_keep_in_menu_bar", R"({"enabled":true})", [&](bool ok, std::string json) {
    EXPECT_TRUE(ok);
    EXPECT_EQ(json, "null");
    answered = true;
  });
  EXPECT_TRUE(answered);
  EXPECT_TRUE(d.keep_in_menu_bar().load());
}

TEST(Dispatcher, KeepInMenuBarKeepsItsValueOnABadArgument) {
  Dispatcher d({});
  ASSERT_TRUE(call(d, "set_keep_in_menu_bar", R"({"enabled":true})").ok);
  // A missing key, null, a string and a key in another case are each rejected, and the true set
  // above must survive all of them.
  for (const char* args : {"{}", R"({"enabled":null})", R"({"enabled":"false"})", R"({"Enabled":false})"}) {
    CallResult r = call(d, "set_keep_in_menu_bar", args);
    EXPECT_FALSE(r.ok) << args;
    EXPECT_TRUE(r.json.starts_with("\"invalid args `enabled` for command `set_keep_in_menu_bar`: ")) << r.json;
  }
  EXPECT_TRUE(d.keep_in_menu_bar().load());
  ASSERT_TRUE(call(d, "set_keep_in_menu_bar", R"({"enabled":false})").ok);
  EXPECT_FALSE(d.keep_in_menu_bar().load());
}

}  // namespace
}  // namespace nimbra::host

namespace nimbra::host {
namespace {

TEST(SetTrayLabels, HandsTheEightTextsToTheMenuBarItem) {
  std::vector<Json> received;
  HostHooks hooks;
  hooks.set_tray_labels = [&](const Json& labels) { received.push_back(labels); };
  Dispatcher d(hooks);
  const std::string labels =
      R"({"quit":"Quit","smartScan":"Scan","open":"Open","pressureCritical":"c","pressureWarn":"w",)"
      R"("pressureNormal":"n","memory":"Memory: {pct}% · {pressure}","diskFree":"Free disk: {free}","x":1})";
  CallResult ok = call(d, "set_tray_labels", R"({"labels":)" + labels + "}");
  ASSERT_TRUE(ok.ok) << ok.json;
  EXPECT_EQ(ok.json, "null");
  ASSERT_EQ(received.size(), 1u);
  // The extra key "x" is dropped: the hook gets only the eight known texts.
  EXPECT_EQ(to_json_text(received[0]),
            R"({"diskFree":"Free disk: {free}","memory":"Memory: {pct}% · {pressure}","pressureNormal":"n",)"
            R"("pressureWarn":"w","pressureCritical":"c","open":"Open","smartScan":"Scan","quit":"Quit"})");

  // With only diskFree given, the error names memory, and the hook is not called, so received
  // stays at one.
  CallResult missing = call(d, "set_tray_labels", R"({"labels":{"diskFree":"x"}})");
  EXPECT_EQ(missing.json,
            to_json_text(Json("invalid args `labels` for command `set_tray_labels`: missing field `memory`")));
  // Eight texts in an array are taken by position in the same order the hook received, so the
  // last, "h", becomes quit.
  CallResult array = call(d, "set_tray_labels", R"({"labels":["a","b","c","d","e","f","g","h"]})");
  EXPECT_TRUE(array.ok);
  EXPECT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1]["quit"], "h");

  // With no set_tray_labels hook, the empty function is a no-op and the call still answers ok.
  Dispatcher without_tray({});
  EXPECT_TRUE(call(without_tray, "set_tray_labels", R"({"labels":)" + labels + "}").ok);
}

}  // namespace
}  // namespace nimbra::host
