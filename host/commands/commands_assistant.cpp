// Provider keys (plain-text errors) and assistant preferences. The four key commands run on
// the keychain's own lane (command_table.cpp): the keychain tool, which may wait for the
// user to unlock the keychain, never holds up the window's other calls.
#include "engine/assistant/assistant_prefs.h"
#include "engine/assistant/provider_keys.h"
#include "host/commands/commands.h"

namespace nimbra::host::cmd {
namespace {

const RecordField kPrefsFields[] = {{"provider", FieldType::text},
                                    {"model", FieldType::text},
                                    {"effort", FieldType::text},
                                    {"persistTranscripts", FieldType::flag}};
const RecordShape kPrefsShape{"struct AssistantPrefsDto", kPrefsFields};

}  // namespace

Answer assistant_key_set(const Args& args, CommandContext&) {
  auto key = arg_string(args, "key");
  if (!key) return reject_text(key.error());
  auto provider = arg_opt_string(args, "provider");
  if (!provider) return reject_text(provider.error());
  auto stored = store_provider_key(*provider, *key);
  if (!stored) return reject_text(stored.error());
  return answer_null();
}

Answer assistant_key_get(const Args& args, CommandContext&) {
  auto provider = arg_opt_string(args, "provider");
  if (!provider) return reject_text(provider.error());
  auto key = find_provider_key(*provider);
  if (!key) return reject_text(key.error());
  return *key ? answer(**key) : answer_null();
}

Answer assistant_key_delete(const Args& args, CommandContext&) {
  auto provider = arg_opt_string(args, "provider");
  if (!provider) return reject_text(provider.error());
  auto removed = delete_provider_key(*provider);
  if (!removed) return reject_text(removed.error());
  return answer_null();
}

Answer assistant_key_status(const Args& args, CommandContext&) {
  auto provider = arg_opt_string(args, "provider");
  if (!provider) return reject_text(provider.error());
  auto key = find_provider_key(*provider);
  if (!key) return reject_text(key.error());
  return answer(key->has_value());
}

Prepared get_assistant_prefs(const Args&, CommandContext&) {
  return BlockingJob([]() -> CoreResult<Json> {
    auto prefs = load_assistant_prefs();
    if (!prefs) return err(prefs.error());
    return to_json(*prefs);
  });
}

Prepared set_assistant_prefs(const Args& args, CommandContext&) {
  auto record = arg_record(args, "prefs", kPrefsShape);
  if (!record) return err(record.error());
  // The shape check above leaves a record that always decodes.
  AssistantPrefs prefs = read_assistant_prefs(*record).value();
  return BlockingJob([prefs = std::move(prefs)] { return to_answer_null(save_assistant_prefs(prefs)); });
}

}  // namespace nimbra::host::cmd
