#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <thread>

#include "engine/assistant/assistant_prefs.h"
#include "engine/core/runner.h"
#include "base/testing/fixture.h"
#include "host/commands/test_call.h"
#include "platform/file_reads.h"

namespace nimbra::host {
namespace {

using testing::StandInTools;
using testing::TempHome;

// A keychain tool that keeps what it was given: its standard input in "<tool>.stdin".
void add_keychain_tool(StandInTools& tools, std::string_view body) {
  std::string stdin_file = tools.root() + std::string(tools::secret_tool) + ".stdin";
  tools.add_script(tools::secret_tool, "cat > '" + stdin_file + "'\n" + std::string(body));
}

std::string keychain_stdin(const StandInTools& tools) {
  return testing::read_file(tools.root() + std::string(tools::secret_tool) + ".stdin");
}

std::string text(const std::string& s) { return to_json_text(Json(s)); }

TEST(ProviderKeyCommands, StoreTrimsTheKeyAndPassesItOnStandardInputOnly) {
  TempHome home;
  StandInTools tools;
  add_keychain_tool(tools, "exit 0");
  Dispatcher d({});
  CallResult r = call(d, "assistant_key_set", R"({"key":"  sk-or-v1-abc\n","provider":"openrouter"})");
  ASSERT_TRUE(r.ok) << r.json;
  EXPECT_EQ(r.json, "null");
  EXPECT_EQ(keychain_stdin(tools), "sk-or-v1-abc");
  auto calls = tools.calls(tools::secret_tool);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "store\t--label=Nimbra Pro\tservice\tNimbra Pro\taccount\topenrouter_api_key\t");
}

TEST(ProviderKeyCommands, RefusedBeforeTheToolRuns) {
  TempHome home;
  StandInTools tools;
  add_keychain_tool(tools, "exit 0");
  Dispatcher d({});
  const std::string long_key(4097, 'a');
  struct Case {
    std::string command, args, rejection;
  } cases[] = {
      {"assistant_key_set", R"({"key":"   "})", "invalid key length"},
      {"assistant_key_set", R"({"key":""})", "invalid key length"},
      {"assistant_key_set", R"({"key":")" + long_key + R"("})", "invalid key length"},
      {"assistant_key_set", R"({"key":"sk abc"})", "key has unsupported characters"},
      {"assistant_key_set", R"({"key":"sk\"abc"})", "key has unsupported characters"},
      {"assistant_key_set", R"({"key":"sk\\abc"})", "key has unsupported characters"},
      {"assistant_key_set", R"({"key":"sk\tabc"})", "key has unsupported characters"},
      {"assistant_key_set", R"({"key":"skçabc"})", "key has unsupported characters"},
      {"assistant_key_set", R"({"key":"sk","provider":"OpenRouter"})", "provedor de IA desconhecido: OpenRouter"},
      {"assistant_key_get", R"({"provider":""})", "provedor de IA desconhecido: "},
      {"assistant_key_delete", R"({"provider":"openai"})", "provedor de IA desconhecido: openai"},
      {"assistant_key_status", R"({"provider":"Anthropic"})", "provedor de IA desconhecido: Anthropic"},
      {"assistant_key_set", R"({"provider":"openrouter"})",
       "invalid args `key` for command `assistant_key_set`: command assistant_key_set missing required key key"},
      {"assistant_key_get", R"({"provider":7})",
       "invalid args `provider` for command `assistant_key_get`: invalid type: integer `7`, expected a string"},
  };
  for (const Case& c : cases) {
    CallResult r = call(d, c.command, c.args);
    EXPECT_FALSE(r.ok) << c.args;
    EXPECT_EQ(r.json, text(c.rejection)) << c.args;
  }
  EXPECT_TRUE(tools.calls(tools::secret_tool).empty());
}

TEST(ProviderKeyCommands, KeyOfExactly4096BytesIsStored) {
  TempHome home;
  StandInTools tools;
  add_keychain_tool(tools, "exit 0");
  Dispatcher d({});
  const std::string key(4096, 'k');
  EXPECT_TRUE(call(d, "assistant_key_set", R"({"key":"\u00a0)" + key + R"(\u3000"})").ok);
  EXPECT_EQ(keychain_stdin(tools), key);
}

TEST(ProviderKeyCommands, WithoutAProviderTheSavedPreferencesDecide) {
  TempHome home;
  StandInTools tools;
  add_keychain_tool(tools, "exit 0");
  Dispatcher d({});
  ASSERT_TRUE(call(d, "assistant_key_delete", R"({"provider":null})").ok);
  AssistantPrefs prefs;
  prefs.provider = "anthropic";
  ASSERT_TRUE(save_assistant_prefs(prefs));
  ASSERT_TRUE(call(d, "assistant_key_delete", "{}").ok);
  auto calls = tools.calls(tools::secret_tool);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].find("openrouter_api_key"), std::string::npos);
  EXPECT_NE(calls[1].find("anthropic_api_key"), std::string::npos);
}

// The status is asked for whenever the assistant shows: it reads the preferences and runs
// the keychain tool away from the thread that dispatches the window's calls, and a
// preferences file far longer than four settings is not read (the defaults decide).
TEST(ProviderKeyCommands, StatusRunsOffTheDispatchingThreadAndSkipsAnOverlongPreferencesFile) {
  TempHome home;
  StandInTools tools;
  add_keychain_tool(tools, "echo sk-123");
  Dispatcher d({});
  auto path = assistant_prefs_path();
  ASSERT_TRUE(path);
  const std::string prefs = R"({"provider":"anthropic","model":"m","effort":"low","persistTranscripts":false})";
  testing::write_file(*path, prefs + std::string(kAssistantPrefsSizeLimit, ' '));
  auto answered_on = std::make_shared<std::promise<std::thread::id>>();
  auto answered = answered_on->get_future();
  d.dispatch("assistant_key_status", "{}", [answered_on](bool ok, std::string json) {
    EXPECT_TRUE(ok);
    EXPECT_EQ(json, "true");
    answered_on->set_value(std::this_thread::get_id());
  });
  EXPECT_NE(answered.get(), std::this_thread::get_id());
  testing::write_file(*path, prefs);
  EXPECT_EQ(call(d, "assistant_key_status", "{}").json, "true");
  auto calls = tools.calls(tools::secret_tool);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].find("openrouter_api_key"), std::string::npos);
  EXPECT_NE(calls[1].find("anthropic_api_key"), std::string::npos);
}

TEST(ProviderKeyCommands, ReadingAnswersTheTrimmedKeyOrNull) {
  TempHome home;
  StandInTools tools;
  Dispatcher d({});
  tools.add(tools::secret_tool, "sk-ant-123\n", 0);
  EXPECT_EQ(call(d, "assistant_key_get", R"({"provider":"anthropic"})").json, text("sk-ant-123"));
  EXPECT_EQ(call(d, "assistant_key_status", R"({"provider":"anthropic"})").json, "true");
  tools.add(tools::secret_tool, " \n", 0);
  EXPECT_EQ(call(d, "assistant_key_get", "{}").json, "null");
  EXPECT_EQ(call(d, "assistant_key_status", "{}").json, "false");
  tools.add(tools::secret_tool, "", 1);  // no such item
  EXPECT_EQ(call(d, "assistant_key_get", "{}").json, "null");
  EXPECT_EQ(call(d, "assistant_key_status", "{}").json, "false");
}

// A keychain that refuses access, or a delete that fails, is an error the user sees, not
// "no key" or a silent success.
TEST(ProviderKeyCommands, ToolFailuresAreErrors) {
  TempHome home;
  StandInTools tools;
  Dispatcher d({});
  tools.add(tools::secret_tool, "", 1, "secret-tool: Cannot autolaunch D-Bus without X11 $DISPLAY\n");
  for (const char* command : {"assistant_key_get", "assistant_key_status"}) {
    CallResult r = call(d, command, "{}");
    EXPECT_FALSE(r.ok) << command;
    EXPECT_EQ(r.json, text("secret-tool lookup failed: exit status: 1")) << command;
  }
  CallResult removed = call(d, "assistant_key_delete", "{}");
  EXPECT_FALSE(removed.ok);
  EXPECT_EQ(removed.json, text("secret-tool clear failed: exit status: 1"));
  add_keychain_tool(tools, "exit 3");
  CallResult stored = call(d, "assistant_key_set", R"({"key":"sk"})");
  EXPECT_FALSE(stored.ok);
  EXPECT_EQ(stored.json, text("secret-tool store failed: exit status: 3"));
}

TEST(ProviderKeyCommands, AToolThatCannotStartIsAnError) {
  TempHome home;
  StandInTools tools;  // no keychain tool in the fixture
  Dispatcher d({});
  for (const char* command : {"assistant_key_get", "assistant_key_status", "assistant_key_delete"}) {
    CallResult r = call(d, command, "{}");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.json, text("secret-tool: No such file or directory (os error 2)")) << command;
  }
}

// A keychain waiting for its unlock prompt never holds up the window: each key command
// waits for the tool away from the thread that dispatches, while another command answers
// at once, and gives up at the tool's limit naming the tool.
TEST(ProviderKeyCommands, AKeychainToolThatNeverAnswersHoldsUpNoOtherCall) {
  TempHome home;
  StandInTools tools;
  tools.add_hanging(tools::secret_tool);
  cap_time_limit_for_tests(system_path(tools::secret_tool), std::chrono::seconds(1));
  Dispatcher d({});
  std::vector<std::future<CallResult>> answers;
  for (auto [command, args] : {std::pair{"assistant_key_set", R"({"key":"sk-1"})"}, std::pair{"assistant_key_get", "{}"},
                               std::pair{"assistant_key_delete", "{}"}, std::pair{"assistant_key_status", "{}"}}) {
    auto promise = std::make_shared<std::promise<CallResult>>();
    answers.push_back(promise->get_future());
    d.dispatch(command, args, [promise](bool ok, std::string json) { promise->set_value({ok, std::move(json)}); });
  }
  // Every key command has been handed over and none has answered; the window's next call is
  // answered before them.
  for (auto& answer : answers) EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_TRUE(call(d, "set_keep_in_menu_bar", R"({"enabled":true})").ok);
  EXPECT_EQ(answers[0].wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  for (auto& answer : answers) {
    CallResult r = answer.get();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.json, text("secret-tool: sem resposta em 1s"));
  }
  cap_time_limit_for_tests(system_path(tools::secret_tool), std::nullopt);
}

// The key commands reach the keychain in the order they were sent, however long each takes:
// a key stored is the key read next, and a key removed is gone for the next read.
TEST(ProviderKeyCommands, KeyCommandsReachTheKeychainInTheOrderSent) {
  TempHome home;
  StandInTools tools;
  const std::string stored = home / "stored-key";
  tools.add_script(tools::secret_tool, "case \"$1\" in\n"
                                       "store) sleep 0.3; cat > '" + stored + "';;\n"
                                       "lookup) cat '" + stored + "' 2>/dev/null || exit 1;;\n"
                                       "clear) rm -f '" + stored + "';;\n"
                                       "esac");
  Dispatcher d({});
  const std::pair<const char*, const char*> sent[] = {
      {"assistant_key_set", R"({"key":"sk-first"})"}, {"assistant_key_get", "{}"},
      {"assistant_key_delete", "{}"},                 {"assistant_key_status", "{}"},
      {"assistant_key_set", R"({"key":"sk-second"})"}, {"assistant_key_get", "{}"},
  };
  std::vector<std::future<CallResult>> answers;
  for (auto [command, args] : sent) {
    auto promise = std::make_shared<std::promise<CallResult>>();
    answers.push_back(promise->get_future());
    d.dispatch(command, args, [promise](bool ok, std::string json) { promise->set_value({ok, std::move(json)}); });
  }
  std::vector<std::string> got;
  for (auto& answer : answers) got.push_back(answer.get().json);
  EXPECT_EQ(got, (std::vector<std::string>{"null", text("sk-first"), "null", "false", "null", text("sk-second")}));
}

TEST(AssistantPrefsCommands, DefaultsThenSavedRecord) {
  TempHome home;
  Dispatcher d({});
  EXPECT_EQ(call(d, "get_assistant_prefs").json,
            R"({"provider":"openrouter","model":"deepseek/deepseek-chat","effort":"medium","persistTranscripts":false})");
  CallResult saved = call(d, "set_assistant_prefs",
                          R"({"prefs":{"persistTranscripts":true,"effort":"max","model":"x","provider":"anthropic","y":1}})");
  ASSERT_TRUE(saved.ok) << saved.json;
  EXPECT_EQ(saved.json, "null");
  EXPECT_EQ(call(d, "get_assistant_prefs").json,
            R"({"provider":"anthropic","model":"x","effort":"max","persistTranscripts":true})");
  EXPECT_TRUE(call(d, "set_assistant_prefs", R"({"prefs":["openrouter","m","low",false]})").ok);
  EXPECT_EQ(call(d, "get_assistant_prefs").json,
            R"({"provider":"openrouter","model":"m","effort":"low","persistTranscripts":false})");
}

TEST(AssistantPrefsCommands, BadRecordsAreRefusedAndNothingIsWritten) {
  TempHome home;
  Dispatcher d({});
  struct Case {
    const char* args;
    const char* reason;
  } cases[] = {
      {R"({"prefs":{"provider":"a","model":"b","effort":"c"}})", "missing field `persistTranscripts`"},
      {R"({"prefs":{"provider":"a","model":"b","effort":"c","persistTranscripts":"yes"}})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"prefs":["a","b","c"]})", "invalid length 3, expected struct AssistantPrefsDto with 4 elements"},
      {R"({"prefs":null})", "invalid type: null, expected struct AssistantPrefsDto"},
  };
  for (const Case& c : cases) {
    CallResult r = call(d, "set_assistant_prefs", c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.json, text(std::string("invalid args `prefs` for command `set_assistant_prefs`: ") + c.reason));
  }
  EXPECT_EQ(testing::read_file(home / "Library/Application Support/Nimbra Pro/assistant-prefs.json"), "");
}

// Preferences that are there but could not be read are no choice of the user's: reading
// them fails, a save never replaces them, and a key command that would have taken its
// provider from them fails rather than reach the default provider's key. A command given its
// provider does not need them.
TEST(AssistantPrefsCommands, PreferencesThatCouldNotBeReadAreAFailureOfEveryCommandThatNeedsThem) {
  struct DenyOpen : reads::ReadHook {
    std::string path;
    int on_read(reads::Read read, const std::string& p) override {
      return read == reads::Read::open && p == path ? EACCES : 0;
    }
  };
  const std::string mine = R"({"provider":"anthropic","model":"claude-sonnet-5-5","effort":"high","persistTranscripts":true})";
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "a pipe" : "no permission");
    TempHome home;
    StandInTools tools;
    add_keychain_tool(tools, "echo sk-123");
    Dispatcher d({});
    const std::string file = assistant_prefs_path().value();
    testing::write_file(file, mine);
    DenyOpen hook;
    hook.path = file;
    if (pipe) {
      ::unlink(file.c_str());
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    } else {
      reads::set_read_hook_for_tests(&hook);
    }
    CallResult got = call(d, "get_assistant_prefs");
    CallResult set = call(d, "set_assistant_prefs", R"({"prefs":["openrouter","deepseek/deepseek-chat","low",false]})");
    std::vector<CallResult> keys;
    for (const char* command : {"assistant_key_get", "assistant_key_status", "assistant_key_delete"})
      keys.push_back(call(d, command, "{}"));
    keys.push_back(call(d, "assistant_key_set", R"({"key":"sk-new"})"));
    CallResult named = call(d, "assistant_key_status", R"({"provider":"anthropic"})");
    reads::set_read_hook_for_tests(nullptr);

    EXPECT_FALSE(got.ok);
    EXPECT_NE(got.json.find(R"("code":"io")"), std::string::npos) << got.json;
    EXPECT_NE(got.json.find(file), std::string::npos) << got.json;
    EXPECT_FALSE(set.ok);
    EXPECT_EQ(set.json, got.json);
    for (const CallResult& key : keys) {
      EXPECT_FALSE(key.ok) << key.json;
      EXPECT_NE(key.json.find("não foi possível ler as preferências do assistente: " + file), std::string::npos) << key.json;
    }
    EXPECT_TRUE(named.ok) << named.json;
    EXPECT_EQ(named.json, "true");
    // Only the call that named its provider reached the keychain.
    auto calls = tools.calls(tools::secret_tool);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("anthropic_api_key"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    if (pipe) {
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
    } else {
      EXPECT_EQ(testing::read_file(file), mine);
    }
  }
}

}  // namespace
}  // namespace nimbra::host
