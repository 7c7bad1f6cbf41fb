// AI provider keys in the login Keychain: one generic password per provider, service
// "Nimbra Pro", account "<provider>_api_key". Keys never touch our files or a command line;
// the keychain tool gets them on its standard input. Failures are plain texts, shown as
// they are.
//
//   if (auto stored = store_provider_key(std::nullopt, " sk-abc\n"); !stored) show(stored.error());
//   auto key = find_provider_key("anthropic");   // Result<std::optional<std::string>, std::string>
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace nimbra {

inline constexpr std::string_view kKeychainService = "Nimbra Pro";

// How long one keychain tool run may take, its unlock prompt included, before it is ended
// and the command fails naming the tool.
inline constexpr std::chrono::seconds kKeychainToolLimit{30};

// What a key command without a provider fails with when the preferences could not be read,
// before the reason.
inline constexpr std::string_view kPrefsNotRead = "não foi possível ler as preferências do assistente: ";

// The given provider, else the one of the saved assistant preferences; when those could
// not be read, why (never the default provider, which the user may not have picked).
Result<std::string, std::string> resolve_assistant_provider(const std::optional<std::string>& provider);
// "openrouter_api_key" / "anthropic_api_key", else "provedor de IA desconhecido: <provider>".
Result<std::string, std::string> keychain_account_for_provider(std::string_view provider);
// Non-empty printable ASCII without backslash or double quote, else
// "invalid keychain service/account name".
Result<void, std::string> check_keychain_name(std::string_view text);
// The key trimmed of white space (Unicode's), 1 to 4096 bytes of printable ASCII other than
// space, backslash and double quote.
Result<std::string, std::string> checked_provider_key(std::string_view key);

Result<void, std::string> store_provider_key(const std::optional<std::string>& provider, std::string_view key);
// The stored key, or nothing when no non-empty key is stored.
Result<std::optional<std::string>, std::string> find_provider_key(const std::optional<std::string>& provider);
// Removing a key that is not there succeeds.
Result<void, std::string> delete_provider_key(const std::optional<std::string>& provider);

}  // namespace nimbra
