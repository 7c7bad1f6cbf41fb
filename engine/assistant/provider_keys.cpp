/*
 * Stores, finds and deletes AI provider keys through the system's keychain tool. Each command
 * first resolves the provider, given or taken from saved preferences, to a keychain account. It
 * then builds the run with keychain_tools, executes it under kKeychainToolLimit through run, and
 * reads the exit with the same tool's reading function. Storing checks service, account and key
 * before any tool starts, so no value can leave its quotes on security's interactive line. Finding
 * re-checks the returned text, so output that could not have been stored becomes an error rather
 * than a key.
 */
#include "engine/assistant/provider_keys.h"

#include "engine/assistant/assistant_prefs.h"
#include "engine/assistant/keychain_tools.h"
#include "base/system_roots.h"
#include "engine/core/error.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"
#include "platform/keychain.h"

namespace nimbra {
namespace {

// Length in bytes of the Unicode white-space character at the start of `s`, 0 when none.
std::size_t space_at_start(std::string_view s) {
  // UTF-8 encodings of Unicode white space outside ASCII: two bytes for U+0085 and U+00A0, three
  // for the rest.
  static constexpr std::string_view kMultiByte[] = {
      "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
      "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s[0]);
  // ASCII space and 0x09 through 0x0D (tab, line feed, vertical tab, form feed, carriage return)
  // each take one byte.
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  for (std::string_view w : kMultiByte)
    if (s.starts_with(w)) return w.size();
  return 0;
}

std::size_t space_at_end(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s.back());
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  for (std::size_t len = 2; len <= 3 && len <= s.size(); ++len) {
    std::string_view tail = s.substr(s.size() - len);
    if (space_at_start(tail) == len) return len;
  }
  return 0;
}

// Strips repeatedly from both ends, so a text made only of white space becomes empty.
std::string_view trim_unicode_space(std::string_view s) {
  while (std::size_t n = space_at_start(s)) s.remove_prefix(n);
  while (std::size_t n = space_at_end(s)) s.remove_suffix(n);
  return s;
}

struct Item {
  std::string account;
};

// A preference-read failure or an unknown provider passes through as its own text.
Result<Item, std::string> item_for(const std::optional<std::string>& provider) {
  auto resolved = resolve_assistant_provider(provider);
  if (!resolved) return err(resolved.error());
  auto account = keychain_account_for_provider(*resolved);
  if (!account) return err(account.error());
  return Item{*account};
}

// Keeps what follows the last '/', or the whole text when there is none, since npos + 1 wraps to
// 0. "/usr/bin/security" gives "security".
std::string tool_name(std::string_view tool) { return std::string(tool.substr(tool.rfind('/') + 1)); }

// Failures of the run itself name the tool: "secret-tool: sem resposta em 30s".
Result<ProcessExit, std::string> run(const KeychainRun& run) {
  // A run that could not start or finish, the time limit included, fails prefixed by the tool's
  // name. A nonzero input_errno also fails the run as its OS text, whatever the exit.
  auto exit = run_to_exit(CommandSpec{system_path(run.tool), run.args, {}, {}}, kKeychainToolLimit, run.input);
  if (!exit) return err(tool_name(run.tool) + ": " + exit.error());
  if (exit->input_errno) return err(tool_name(run.tool) + ": " + CoreError::os_error_text(exit->input_errno));
  return std::move(*exit);
}

}  // namespace

// A given provider is returned unchecked. Without one, a preference-read failure becomes
// kPrefsNotRead followed by its text.
Result<std::string, std::string> resolve_assistant_provider(const std::optional<std::string>& provider) {
  if (provider) return *provider;
  auto prefs = load_assistant_prefs();
  if (!prefs) return err(std::string(kPrefsNotRead) + prefs.error().text);
  return std::move(prefs->provider);
}

Result<std::string, std::string> keychain_account_for_provider(std::string_view provider) {
  if (provider == "openrouter") return std::string("openrouter_api_key");
  if (provider == "anthropic") return std::string("anthropic_api_key");
  return err("provedor de IA desconhecido: " + std::string(provider));
}

// ok starts false for an empty text. Each byte must then be 0x20 to 0x7E, so a space passes
// ("Nimbra Pro") but a backslash or double quote fails.
Result<void, std::string> check_keychain_name(std::string_view text) {
  bool ok = !text.empty();
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    ok = ok && c >= 0x20 && c <= 0x7E && c != '\\' && c != '"';
  }
  if (!ok) return err(std::string("invalid keychain service/account name"));
  return {};
}

// Length is counted in bytes after trimming, so " sk-abc\n" yields "sk-abc". The lower bound 0x21
// refuses inner spaces and every non-ASCII byte.
Result<std::string, std::string> checked_provider_key(std::string_view key) {
  std::string_view trimmed = trim_unicode_space(key);
  if (trimmed.empty() || trimmed.size() > 4096) return err(std::string("invalid key length"));
  for (char ch : trimmed) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x21 || c > 0x7E || c == '\\' || c == '"') return err(std::string("key has unsupported characters"));
  }
  return std::string(trimmed);
}

// Every check runs before the tool starts, so a refused key never reaches it, and the tool gets
// the trimmed key.
Result<void, std::string> store_provider_key(const std::optional<std::string>& provider, std::string_view key) {
  auto item = item_for(provider);
  if (!item) return err(item.error());
  // The checks keep every value inside its quotes on the tool's command line.
  if (auto ok = check_keychain_name(kKeychainService); !ok) return err(ok.error());
  if (auto ok = check_keychain_name(item->account); !ok) return err(ok.error());
  auto checked = checked_provider_key(key);
  if (!checked) return err(checked.error());
  // The run and its reading must use the same tool, since each reads "no item" its own way.
  auto exit = run(keychain_store_run(platform::keychain_tool(), kKeychainService, item->account, *checked));
  if (!exit) return err(exit.error());
  if (auto failure = keychain_store_failure(platform::keychain_tool(), *exit)) return err(*failure);
  return {};
}

Result<std::optional<std::string>, std::string> find_provider_key(const std::optional<std::string>& provider) {
  auto item = item_for(provider);
  if (!item) return err(item.error());
  const KeychainRun lookup = keychain_find_run(platform::keychain_tool(), kKeychainService, item->account);
  auto exit = run(lookup);
  if (!exit) return err(exit.error());
  KeychainFind found = keychain_find_outcome(platform::keychain_tool(), *exit);
  // A refused or broken lookup is an error, not "no key": the user would otherwise be asked
  // for a key that is stored.
  if (found.kind == KeychainFind::Kind::failed) return err(found.text);
  if (found.kind == KeychainFind::Kind::missing) return std::optional<std::string>();
  // Security's "sk-abc\n" becomes "sk-abc". A text that is empty after trimming counts as no key,
  // not as an error.
  std::string key(trim_unicode_space(lossy_utf8(found.text)));
  if (key.empty()) return std::optional<std::string>();
  // Only a key that could have been stored is one: anything else is the tool's noise, and
  // handing it to a provider as the key would only fail there, further from the cause.
  if (!checked_provider_key(key)) return err(tool_name(lookup.tool) + " devolveu algo que não é uma chave");
  return std::optional<std::string>(std::move(key));
}

// Whether an absent item succeeds is decided by the tool's reading: security's exit 44 does, and
// secret-tool's clear fails on any nonzero exit.
Result<void, std::string> delete_provider_key(const std::optional<std::string>& provider) {
  auto item = item_for(provider);
  if (!item) return err(item.error());
  auto exit = run(keychain_delete_run(platform::keychain_tool(), kKeychainService, item->account));
  if (!exit) return err(exit.error());
  if (auto failure = keychain_delete_failure(platform::keychain_tool(), *exit)) return err(*failure);
  return {};
}

}  // namespace nimbra
