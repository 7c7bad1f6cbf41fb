/*
 * Checks each keychain tool's runs and readings against fixed exits. For security, the whole store
 * command rides on standard input behind "-i", and exit 44 reads as missing for find and as
 * success for delete. For secret-tool, lookup's exit 1 is missing only with empty standard error.
 * The dispatching functions are checked to choose the protocol by platform::KeychainTool, so the
 * same exit code reads differently per tool. Sample standard-error texts are read from the source
 * tree, so NIMBRA_SOURCE_DIR must be set when the tests run.
 */
#include "engine/assistant/keychain_tools.h"

#include <gtest/gtest.h>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

namespace security = keychain_tools::security;
namespace secret_tool = keychain_tools::secret_tool;

// Reads a captured standard-error file from engine/assistant/testdata/security under the directory
// named by NIMBRA_SOURCE_DIR.
std::string sample(const std::string& name) {
  return testing::read_file(std::string(std::getenv("NIMBRA_SOURCE_DIR")) + "/engine/assistant/testdata/security/" +
                            name);
}

// A normal exit with the given code and streams; the strings are moved in.
ProcessExit exited(int code, std::string out = {}, std::string err = {}) {
  ProcessExit e;
  e.exited = true;
  e.code = code;
  e.out = std::move(out);
  e.err = std::move(err);
  return e;
}

// A death by signal `sig`; every other field keeps ProcessExit's default.
ProcessExit killed(int sig) {
  ProcessExit e;
  e.signal = sig;
  return e;
}

// The secret appears only in run.input, inside the quoted add-generic-password line, while
// run.args hold just "-i". A signal failure names the signal, so 9 reads "signal: 9 (SIGKILL)".
TEST(SecurityTool, StoreCarriesTheKeyOnStandardInputOnly) {
  KeychainRun run = security::store_run("Nimbra Pro", "openrouter_api_key", "sk-abc");
  EXPECT_EQ(run.tool, tools::security);
  EXPECT_EQ(run.args, std::vector<std::string>{"-i"});
  EXPECT_EQ(run.input, "add-generic-password -U -s \"Nimbra Pro\" -a \"openrouter_api_key\" -w \"sk-abc\"\n");
  EXPECT_EQ(security::store_failure(exited(0)), std::nullopt);
  EXPECT_EQ(security::store_failure(exited(1)), "security add-generic-password failed: exit status: 1");
  EXPECT_EQ(security::store_failure(killed(9)), "security add-generic-password failed: signal: 9 (SIGKILL)");
}

// Find and delete pass service and account as separate arguments, and find carries no input at
// all.
TEST(SecurityTool, FindAndDeleteArguments) {
  EXPECT_EQ(security::find_run("Nimbra Pro", "a").args,
            (std::vector<std::string>{"find-generic-password", "-s", "Nimbra Pro", "-a", "a", "-w"}));
  EXPECT_EQ(security::delete_run("Nimbra Pro", "a").args,
            (std::vector<std::string>{"delete-generic-password", "-s", "Nimbra Pro", "-a", "a"}));
  EXPECT_FALSE(security::find_run("Nimbra Pro", "a").input);
}

// A missing item is "no key"; any other failure (access refused, a signal) is an error
// rather than passing for a missing key.
TEST(SecurityTool, FindTellsMissingFromFailed) {
  // Exit 44 means missing with or without the real not-found text. Exit 51 with an access message
  // is failed, and its text gives only the exit status, not the tool's message.
  const std::string not_found = sample("find-generic-password-not-found.stderr.txt");
  struct Case {
    ProcessExit exit;
    KeychainFind::Kind kind;
    std::string text;
  } cases[] = {
      {exited(0, "sk-abc\n"), KeychainFind::Kind::found, "sk-abc\n"},
      {exited(44, "", not_found), KeychainFind::Kind::missing, ""},
      {exited(44), KeychainFind::Kind::missing, ""},
      {exited(51, "", "security: SecKeychainSearchCopyNext: User interaction is not allowed.\n"),
       KeychainFind::Kind::failed, "security find-generic-password failed: exit status: 51"},
      {killed(15), KeychainFind::Kind::failed, "security find-generic-password failed: signal: 15 (SIGTERM)"},
  };
  // The expected text is printed on a kind mismatch to tell the failing case.
  for (const Case& c : cases) {
    KeychainFind f = security::find_outcome(c.exit);
    EXPECT_EQ(f.kind, c.kind) << c.text;
    EXPECT_EQ(f.text, c.text);
  }
}

// Exit 0 succeeds whatever the tool printed, and exit 44 succeeds too, so removing an absent item
// passes. Any other code fails.
TEST(SecurityTool, DeleteSucceedsForAMissingItemButNotForAFailure) {
  EXPECT_EQ(security::delete_failure(exited(0, "", sample("delete-generic-password-success.stderr-partial.txt"))),
            std::nullopt);
  EXPECT_EQ(security::delete_failure(exited(44, "", sample("find-generic-password-not-found.stderr.txt"))),
            std::nullopt);
  EXPECT_EQ(security::delete_failure(exited(51)), "security delete-generic-password failed: exit status: 51");
}

// secret-tool gets the bare secret with no trailing newline; label, service and account go in the
// arguments.
TEST(SecretTool, StoreReadsTheSecretFromStandardInput) {
  KeychainRun run = secret_tool::store_run("Nimbra Pro", "anthropic_api_key", "sk-x");
  EXPECT_EQ(run.tool, tools::secret_tool);
  EXPECT_EQ(run.args, (std::vector<std::string>{"store", "--label=Nimbra Pro", "service", "Nimbra Pro", "account",
                                                "anthropic_api_key"}));
  EXPECT_EQ(run.input, "sk-x");
}

// For lookup, the same exit 1 is missing with empty standard error but failed with a D-Bus
// message. Clear has no missing case: exit 1 with any error text fails.
TEST(SecretTool, Outcomes) {
  EXPECT_EQ(secret_tool::find_outcome(exited(0, "k")).kind, KeychainFind::Kind::found);
  EXPECT_EQ(secret_tool::find_outcome(exited(1)).kind, KeychainFind::Kind::missing);
  KeychainFind refused = secret_tool::find_outcome(exited(1, "", "secret-tool: Cannot autolaunch D-Bus\n"));
  EXPECT_EQ(refused.kind, KeychainFind::Kind::failed);
  EXPECT_EQ(refused.text, "secret-tool lookup failed: exit status: 1");
  EXPECT_EQ(secret_tool::delete_failure(exited(0)), std::nullopt);
  EXPECT_EQ(secret_tool::delete_failure(exited(1, "", "secret-tool: no bus\n")),
            "secret-tool clear failed: exit status: 1");
  EXPECT_EQ(secret_tool::store_failure(exited(1)), "secret-tool store failed: exit status: 1");
}

// The seam's tool picks the protocol: the same call reads each tool's own "no item".
TEST(KeychainTool, EachToolReadsItsOwnExit) {
  using platform::KeychainTool;
  EXPECT_EQ(keychain_find_run(KeychainTool::security, "S", "a").tool, tools::security);
  EXPECT_EQ(keychain_find_run(KeychainTool::secret_tool, "S", "a").tool, tools::secret_tool);
  EXPECT_EQ(keychain_store_run(KeychainTool::secret_tool, "S", "a", "k").input, "k");
  EXPECT_EQ(keychain_delete_run(KeychainTool::security, "S", "a").args, security::delete_run("S", "a").args);
  // Exit 44 is missing only for security; secret-tool reads it as an ordinary failure, both for
  // lookup and for clear.
  EXPECT_EQ(keychain_find_outcome(KeychainTool::security, exited(44)).kind, KeychainFind::Kind::missing);
  EXPECT_EQ(keychain_find_outcome(KeychainTool::secret_tool, exited(44)).kind, KeychainFind::Kind::failed);
  EXPECT_EQ(keychain_delete_failure(KeychainTool::security, exited(44)), std::nullopt);
  EXPECT_EQ(keychain_delete_failure(KeychainTool::secret_tool, exited(44)), "secret-tool clear failed: exit status: 44");
  EXPECT_EQ(keychain_store_failure(KeychainTool::security, exited(1)),
            "security add-generic-password failed: exit status: 1");
}

}  // namespace
}  // namespace nimbra
