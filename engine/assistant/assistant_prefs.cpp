#include "engine/assistant/assistant_prefs.h"

#include "engine/core/app_data.h"
#include "engine/core/atomic_file.h"
#include "engine/core/outside_file.h"
#include "engine/core/paths.h"

namespace nimbra {

Json to_json(const AssistantPrefs& prefs) {
  Json out = Json::object();
  out["provider"] = prefs.provider;
  out["model"] = prefs.model;
  out["effort"] = prefs.effort;
  out["persistTranscripts"] = prefs.persist_transcripts;
  return out;
}

std::optional<AssistantPrefs> read_assistant_prefs(const Json& value) {
  const Json *provider, *model, *effort, *persist;
  if (value.is_array()) {
    if (value.size() != 4) return std::nullopt;
    provider = &value[0];
    model = &value[1];
    effort = &value[2];
    persist = &value[3];
  } else if (value.is_object()) {
    auto field = [&](const char* key) -> const Json* {
      auto it = value.find(key);
      return it == value.end() ? nullptr : &*it;
    };
    provider = field("provider");
    model = field("model");
    effort = field("effort");
    persist = field("persistTranscripts");
    if (!provider || !model || !effort || !persist) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!provider->is_string() || !model->is_string() || !effort->is_string() || !persist->is_boolean())
    return std::nullopt;
  return AssistantPrefs{provider->get<std::string>(), model->get<std::string>(), effort->get<std::string>(),
                        persist->get<bool>()};
}

CoreResult<std::string> assistant_prefs_path() {
  auto dir = app_data_dir();
  if (!dir) return err(dir.error());
  return join_path(*dir, "assistant-prefs.json");
}

AssistantPrefs load_assistant_prefs() {
  auto path = assistant_prefs_path();
  if (!path) return {};
  auto text = read_outside_file(*path, kAssistantPrefsSizeLimit);
  if (!text) return {};
  return assistant_prefs_from_text(*text).value_or(AssistantPrefs{});
}

std::optional<AssistantPrefs> assistant_prefs_from_text(std::string_view text) {
  // Only a repeat of one of the record's own keys makes the file unreadable.
  auto doc = parse_json(text, [](const std::vector<std::string>& where, const std::string& key) {
    return where.empty() && (key == "provider" || key == "model" || key == "effort" || key == "persistTranscripts");
  });
  if (!doc) return std::nullopt;
  return read_assistant_prefs(*doc);
}

CoreResult<void> save_assistant_prefs(const AssistantPrefs& prefs) {
  auto path = assistant_prefs_path();
  if (!path) return err(path.error());
  return write_state_file(*path, to_pretty_json(to_json(prefs)));
}

}  // namespace nimbra
