#include "engine/assistant/assistant_prefs.h"

#include <unistd.h>

#include <cerrno>

#include "engine/core/app_data.h"
#include "engine/core/atomic_file.h"
#include "engine/core/outside_file.h"
#include "engine/core/paths.h"

namespace nimbra {
namespace {
constexpr std::string_view kPrefsFile = "assistant-prefs.json";
}  // namespace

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
  return join_path(*dir, kPrefsFile);
}

namespace {

// The file's text; nothing when there is none (a folder on the way that is not there, or a
// link at the file that leads nowhere); else the errno of the read, EFBIG for a file over
// the limit. A link, a pipe or a loop where a folder on the way should be is no "no such
// file": the user's file may lie behind it, so it is a failure, never the defaults.
Result<std::optional<std::string>, int> read_prefs_text(const std::string& dir) {
  const int dir_fd = open_state_folder(dir);
  if (dir_fd < 0) {
    const int error = errno;
    if (is_no_such_file(dir, error)) return std::optional<std::string>();
    return err(error);
  }
  const std::string name(kPrefsFile);
  auto file = OutsideFile::open_at(dir_fd, name.c_str(), kAssistantPrefsSizeLimit);
  ::close(dir_fd);
  if (!file) {
    // Followed to nothing: no file, unless the link leads onto a disk that is not connected,
    // where the user's file may well be.
    if (file.error() == ENOENT && !beneath_unmounted_volume(join_path(dir, name))) return std::optional<std::string>();
    return err(file.error());
  }
  auto text = file->read_all();
  if (!text) return err(text.error());
  return std::optional<std::string>(std::move(*text));
}

// A file over the limit was read as far as needed to know it is not ours to use: broken,
// like a malformed one.
bool is_unread(int errnum) { return errnum != EFBIG; }

CoreError unread_error(const std::string& dir, int errnum) {
  return CoreError::io(join_path(dir, kPrefsFile) + ": " + CoreError::os_error_text(errnum));
}

}  // namespace

CoreResult<AssistantPrefs> load_assistant_prefs() {
  // Without a home folder there is no file to read.
  auto home = home_dir();
  if (!home) return AssistantPrefs{};
  const std::string dir = app_data_dir_path(*home);
  auto text = read_prefs_text(dir);
  if (!text) {
    if (is_unread(text.error())) return err(unread_error(dir, text.error()));
    return AssistantPrefs{};
  }
  if (!*text) return AssistantPrefs{};
  return assistant_prefs_from_text(**text).value_or(AssistantPrefs{});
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
  LockedFile file(*path);
  const std::string dir(parent_path(*path));
  auto current = read_prefs_text(dir);
  if (!current && is_unread(current.error())) return err(unread_error(dir, current.error()));
  // A file we could not use is kept aside rather than silently replaced.
  if (!current || (*current && !(*current)->empty() && !assistant_prefs_from_text(**current))) file.mark_damaged();
  return file.write(to_pretty_json(to_json(prefs)));
}

}  // namespace nimbra
