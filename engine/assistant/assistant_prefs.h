// The assistant's preferences, kept as "assistant-prefs.json" in the application-support
// folder: provider, model, effort and whether chat transcripts are kept. The back end stores
// whatever texts it is given. No file, or one only this app could have spoilt (empty,
// malformed, overlong), gives the defaults; a file that is there and could not be read is a
// failure, never the defaults, so no request goes to a provider the user did not pick and
// no save replaces the user's choices with ours.
//
//   auto prefs = load_assistant_prefs();
//   if (!prefs) return err(prefs.error());
//   prefs->effort = "high";
//   if (auto saved = save_assistant_prefs(*prefs); !saved) ...
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/error.h"
#include "engine/core/json.h"

namespace nimbra {

// Four short settings make a few hundred bytes; a longer file is unusable, read as broken.
inline constexpr std::uint64_t kAssistantPrefsSizeLimit = 64u << 10;

struct AssistantPrefs {
  std::string provider = "openrouter";
  std::string model = "deepseek/deepseek-chat";
  std::string effort = "medium";
  bool persist_transcripts = false;

  bool operator==(const AssistantPrefs&) const = default;
};

// {provider, model, effort, persistTranscripts}, in this order.
Json to_json(const AssistantPrefs& prefs);
// An object with the four keys (others ignored) or an array of the four values in that
// order, each of its type; nothing otherwise.
std::optional<AssistantPrefs> read_assistant_prefs(const Json& value);
// The file's text read as above; a repeat of one of the record's own keys makes it unusable.
std::optional<AssistantPrefs> assistant_prefs_from_text(std::string_view text);

CoreResult<std::string> assistant_prefs_path();
// The whole file or the defaults: no part of a broken file (or one over its size limit) is
// used, and it is left alone. A file that could not be read (no permission, a disk error,
// a pipe, a loop of links) is the `io` error naming it.
CoreResult<AssistantPrefs> load_assistant_prefs();
// Pretty JSON written to a temporary file, flushed and renamed over the old one, so a failed
// save keeps the previous preferences. A file there that could not be read is never
// replaced: the save fails as the load does. A broken one is set aside first.
CoreResult<void> save_assistant_prefs(const AssistantPrefs& prefs);

}  // namespace nimbra
