#include "engine/trash/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <map>
#include <unordered_set>

#include "engine/core/app_data.h"
#include "engine/core/atomic_file.h"
#include "engine/core/clock.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/trash/held_move.h"
#include "engine/trash/trash_journal.h"

namespace nimbra {
namespace {

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Result<TrashedEntry, std::string> read_trashed_entry(const Json& value) {
  if (!value.is_object()) return err(std::string("entry: expected an object"));
  TrashedEntry entry;
  auto original = value.find("original");
  if (original == value.end() || !original->is_string()) return err(std::string("entry: `original` must be a text"));
  entry.original = original->get<std::string>();
  if (auto trashed = value.find("trashed"); trashed != value.end() && !trashed->is_null()) {
    if (!trashed->is_string()) return err(std::string("entry: `trashed` must be a text or null"));
    entry.trashed = trashed->get<std::string>();
  }
  if (auto restored = value.find("restored"); restored != value.end()) {
    if (!restored->is_boolean()) return err(std::string("entry: `restored` must be true or false"));
    entry.restored = restored->get<bool>();
  }
  for (auto [key, field] : {std::pair<const char*, std::uint64_t*>{"dev", &entry.dev}, {"ino", &entry.ino}})
    if (auto number = value.find(key); number != value.end()) {
      if (!json_is_u64(*number)) return err(std::string("entry: `") + key + "` must be a whole number");
      *field = number->get<std::uint64_t>();
    }
  return entry;
}

Result<TrashSession, std::string> read_trash_session(const Json& value) {
  if (!value.is_object()) return err(std::string("session: expected an object"));
  auto field = [&](const char* key) { return value.find(key); };
  auto id = field("id"), ts = field("ts"), source = field("source"), bytes = field("bytes"),
       entries = field("entries");
  if (id == value.end() || !id->is_string()) return err(std::string("session: `id` must be a text"));
  if (ts == value.end() || !json_is_u64(*ts)) return err(std::string("session: `ts` must be a whole number"));
  if (source == value.end() || !source->is_string()) return err(std::string("session: `source` must be a text"));
  if (bytes == value.end() || !json_is_u64(*bytes))
    return err(std::string("session: `bytes` must be a whole number"));
  if (entries == value.end() || !entries->is_array()) return err(std::string("session: `entries` must be a list"));
  TrashSession session{id->get<std::string>(), ts->get<std::uint64_t>(), source->get<std::string>(),
                       bytes->get<std::uint64_t>(), {}};
  for (const auto& e : *entries) {
    auto entry = read_trashed_entry(e);
    if (!entry) return err(entry.error());
    session.entries.push_back(std::move(*entry));
  }
  return session;
}

std::string history_file(const std::string& dir) { return join_path(dir, kTrashHistoryFile); }

// Reads the history under the file's lock; what cannot be used reads as empty and is
// marked so that the next write keeps it aside.
TrashHistory load_locked(LockedFile& file) {
  auto text = file.read();
  if (!text) {
    file.mark_damaged();
    return {};
  }
  if (!*text) return {};
  auto parsed = read_trash_history(**text);
  if (!parsed) {
    file.mark_damaged();
    return {};
  }
  return std::move(*parsed);
}

CoreResult<void> save_locked(LockedFile& file, const std::string& dir, const std::vector<TrashSession>& sessions) {
  // The application-support folder is made (without following links) by app_data_dir;
  // only a folder given otherwise may still be missing.
  if (const int held = open_state_folder(dir); held >= 0) {
    ::close(held);
  } else {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return err(CoreError::io(ec));
  }
  return file.write(trash_history_text(sessions));
}

// Puts a new session first under an id not taken yet, keeping the newest sessions.
TrashSession& add_session(TrashHistory& history, std::string_view source, std::uint64_t bytes,
                          std::vector<TrashedEntry> entries, std::uint64_t millis) {
  std::string id = std::to_string(millis);
  for (std::uint64_t counter = 1;;) {
    bool taken = false;
    for (const auto& s : history.sessions)
      if (s.id == id) {
        taken = true;
        break;
      }
    if (!taken) break;
    id = std::to_string(millis) + "-" + std::to_string(++counter);
  }
  history.sessions.insert(history.sessions.begin(),
                          TrashSession{id, millis / 1000, std::string(source), bytes, std::move(entries)});
  if (history.sessions.size() > kMaxTrashSessions) history.sessions.resize(kMaxTrashSessions);
  return history.sessions.front();
}

// The history with the moves of actions that ended unrecorded (killed, or their save
// failed) folded in as sessions of their own; their journals go once that is saved.
TrashHistory load_folded(LockedFile& file, const std::string& dir) {
  TrashHistory history = load_locked(file);
  std::vector<LeftJournal> left = left_trash_journals(dir, history.sessions, journal_bounds());
  if (left.empty()) return history;
  for (auto& journal : left)
    if (!journal.entries.empty()) add_session(history, journal.source, 0, std::move(journal.entries), now_millis());
  if (!save_locked(file, dir, history.sessions)) return history;
  for (const auto& journal : left) remove_trash_journal(dir, journal.file);
  return history;
}

CoreResult<std::string> restore_home() {
  auto home = home_dir();
  if (!home) return err(CoreError::io("no home dir"));
  return *home;
}

void add_outcome(RestoreReport& report, std::variant<std::string, RestoreSkip> outcome) {
  if (auto* original = std::get_if<std::string>(&outcome))
    report.restored.push_back(std::move(*original));
  else
    report.skipped.push_back(std::move(std::get<RestoreSkip>(outcome)));
}

// The unrestored entry with this Trash path in the oldest session that has one.
TrashedEntry* find_unrestored_entry(TrashHistory& history, const std::string& trashed) {
  for (auto s = history.sessions.rbegin(); s != history.sessions.rend(); ++s)
    for (auto& entry : s->entries)
      if (!entry.restored && entry.trashed && *entry.trashed == trashed) return &entry;
  return nullptr;
}

}  // namespace

std::string_view restore_reason_name(RestoreReason reason) {
  switch (reason) {
    case RestoreReason::already_restored: return "already_restored";
    case RestoreReason::unknown: return "unknown";
    case RestoreReason::not_in_trash: return "not_in_trash";
    case RestoreReason::original_occupied: return "original_occupied";
    case RestoreReason::invalid: return "invalid";
    case RestoreReason::failed: return "failed";
  }
  return "unknown";
}

Json to_json(const TrashedEntry& entry) {
  Json out = Json::object();
  out["original"] = entry.original;
  out["trashed"] = optional_text(entry.trashed);
  out["restored"] = entry.restored;
  // The identity noted at the move stays in the stored file: it is the engine's check, not
  // something the interface shows.
  return out;
}

Json to_json(const TrashSession& session) {
  Json out = Json::object();
  out["id"] = session.id;
  out["ts"] = session.ts;
  out["source"] = session.source;
  out["bytes"] = session.bytes;
  Json entries = Json::array();
  for (const auto& e : session.entries) entries.push_back(to_json(e));
  out["entries"] = std::move(entries);
  return out;
}

Json to_json(const TrashHistory& history) {
  Json sessions = Json::array();
  for (const auto& s : history.sessions) sessions.push_back(to_json(s));
  Json out = Json::object();
  out["sessions"] = std::move(sessions);
  return out;
}

Json trash_history_answer(const TrashHistory& history, std::string_view home) {
  // Each Trash folder is listed once, not looked at once per entry: a full history names
  // hundreds of thousands of items in one or two folders.
  std::map<std::string, std::unordered_set<std::string>, std::less<>> listed;
  auto still_there = [&](const std::string& trashed) {
    const std::string folder = parent_path(trashed);
    auto it = listed.find(folder);
    if (it == listed.end()) {
      std::unordered_set<std::string> names;
      FolderLister dir = FolderLister::open(folder);
      while (const FolderEntry* e = dir.next()) names.emplace(e->name);
      it = listed.emplace(folder, std::move(names)).first;
    }
    return it->second.count(std::string(file_name(trashed))) != 0;
  };
  Json out = to_json(history);
  Json& sessions = out["sessions"];
  for (std::size_t s = 0; s < history.sessions.size(); ++s) {
    const auto& entries = history.sessions[s].entries;
    Json& answers = sessions[s]["entries"];
    for (std::size_t e = 0; e < entries.size(); ++e) {
      const TrashedEntry& entry = entries[e];
      const bool back =
          !entry.restored && entry.trashed && is_in_trash(home, *entry.trashed) && still_there(*entry.trashed);
      answers[e]["in_trash"] = back;
    }
  }
  return out;
}

// Written straight into one buffer: the file can hold 200,000 entries, and a value tree of
// them costs more than the disk write itself.
std::string trash_history_text(const std::vector<TrashSession>& sessions) {
  std::size_t estimate = 32;
  for (const auto& s : sessions) {
    estimate += 160 + s.id.size() + s.source.size();
    for (const auto& e : s.entries) estimate += 110 + e.original.size() + (e.trashed ? e.trashed->size() : 0);
  }
  std::string out;
  out.reserve(estimate);
  auto number = [&out](std::uint64_t n) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out.append(buf, end);
  };
  if (sessions.empty()) return "{\n  \"sessions\": []\n}";
  out += "{\n  \"sessions\": [";
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const TrashSession& s = sessions[i];
    out += i ? ",\n    {\n      \"id\": " : "\n    {\n      \"id\": ";
    append_json_string(out, s.id);
    out += ",\n      \"ts\": ";
    number(s.ts);
    out += ",\n      \"source\": ";
    append_json_string(out, s.source);
    out += ",\n      \"bytes\": ";
    number(s.bytes);
    if (s.entries.empty()) {
      out += ",\n      \"entries\": []\n    }";
      continue;
    }
    out += ",\n      \"entries\": [";
    for (std::size_t j = 0; j < s.entries.size(); ++j) {
      const TrashedEntry& e = s.entries[j];
      out += j ? ",\n        {\n          \"original\": " : "\n        {\n          \"original\": ";
      append_json_string(out, e.original);
      out += ",\n          \"trashed\": ";
      if (e.trashed)
        append_json_string(out, *e.trashed);
      else
        out += "null";
      out += e.restored ? ",\n          \"restored\": true" : ",\n          \"restored\": false";
      if (e.ino != 0) {
        out += ",\n          \"dev\": ";
        number(e.dev);
        out += ",\n          \"ino\": ";
        number(e.ino);
      }
      out += "\n        }";
    }
    out += "\n      ]\n    }";
  }
  out += "\n  ]\n}";
  return out;
}

Json to_json(const RestoreReport& report) {
  Json skipped = Json::array();
  for (const auto& s : report.skipped) {
    Json skip = Json::object();
    skip["original"] = s.original;
    skip["trashed"] = optional_text(s.trashed);
    skip["reason"] = restore_reason_name(s.reason);
    skipped.push_back(std::move(skip));
  }
  Json out = Json::object();
  out["restored"] = report.restored;
  out["skipped"] = std::move(skipped);
  return out;
}

namespace {
// A key given twice is refused only where it is one the reader knows; unknown keys are
// skipped, repeated or not, whatever they hold.
bool is_known_history_key(const std::vector<std::string>& where, const std::string& key) {
  static const std::vector<std::string> kSession{"sessions", "[]"};
  static const std::vector<std::string> kEntry{"sessions", "[]", "entries", "[]"};
  if (where.empty()) return key == "sessions";
  if (where == kSession)
    return key == "id" || key == "ts" || key == "source" || key == "bytes" || key == "entries";
  if (where == kEntry)
    return key == "original" || key == "trashed" || key == "restored" || key == "dev" || key == "ino";
  return false;
}
}  // namespace

Result<TrashHistory, std::string> read_trash_history(std::string_view text) {
  auto doc = parse_json(text, is_known_history_key);
  if (!doc) return err(doc.error());
  if (!doc->is_object()) return err(std::string("expected an object"));
  auto sessions = doc->find("sessions");
  if (sessions == doc->end() || !sessions->is_array()) return err(std::string("`sessions` must be a list"));
  TrashHistory history;
  for (const auto& s : *sessions) {
    auto session = read_trash_session(s);
    if (!session) return err(session.error());
    history.sessions.push_back(std::move(*session));
  }
  return history;
}

TrashHistory load_trash_history(const std::string& dir) {
  LockedFile file(history_file(dir));
  return load_folded(file, dir);
}

CoreResult<void> save_trash_history(const std::string& dir, const std::vector<TrashSession>& sessions) {
  LockedFile file(history_file(dir));
  (void)load_locked(file);  // only to keep a damaged file aside
  return save_locked(file, dir, sessions);
}

CoreResult<std::optional<TrashSession>> record_trash_session(const std::string& dir, std::string_view source,
                                                             std::uint64_t bytes,
                                                             std::vector<TrashedEntry> entries,
                                                             std::uint64_t millis) {
  if (entries.empty()) return std::optional<TrashSession>();
  LockedFile file(history_file(dir));
  TrashHistory history = load_folded(file, dir);
  TrashSession session = add_session(history, source, bytes, std::move(entries), millis);
  auto saved = save_locked(file, dir, history.sessions);
  if (!saved) return err(saved.error());
  return std::optional<TrashSession>(std::move(session));
}

namespace {

// The way back is walked from the home folder (or the root for items from elsewhere) as
// the move walked it: a link planted on it since is refused, never followed.
std::string restore_root(std::string_view home, const std::string& original) {
  auto canonical_home = canonical_path(std::string(home));
  for (const std::string& base : {std::string(home), canonical_home.value_or(std::string())})
    if (!base.empty() && path_is_inside(original, base) && !paths_equal(original, base)) return base;
  return "/";
}

std::optional<RestoreReason> move_back_from(const FolderLister& trash, const std::string& trashed,
                                            const std::string& root, const std::string& original) {
  auto moved = move_back_held(trash.fd(), std::string(file_name(trashed)), root, original);
  if (moved) return std::nullopt;
  const HeldMoveError& why = moved.error();
  return why.fault == HeldMoveFault::system && why.error == EEXIST ? RestoreReason::original_occupied
                                                                    : RestoreReason::failed;
}

}  // namespace

std::optional<RestoreReason> move_back(const std::string& home, const std::string& trashed,
                                       const std::string& original) {
  auto trash = open_trash_parent(home, trashed);
  if (!trash) return RestoreReason::failed;
  return move_back_from(*trash, trashed, restore_root(home, original), original);
}

std::variant<std::string, RestoreSkip> restore_entry(TrashedEntry& entry, std::string_view home) {
  auto skip = [&](RestoreReason reason) { return RestoreSkip{entry.original, entry.trashed, reason}; };
  if (entry.restored) return skip(RestoreReason::already_restored);
  if (!entry.trashed) return skip(RestoreReason::unknown);
  if (entry.original.empty() || !is_clean_absolute(entry.original)) return skip(RestoreReason::invalid);
  if (!is_in_trash(home, *entry.trashed)) return skip(RestoreReason::invalid);
  // The item is taken from its Trash folder held open (reached without following a link),
  // so a Trash swapped for a link to another folder gives nothing back from there.
  auto trash = open_trash_parent(std::string(home), *entry.trashed);
  if (!trash) {
    const HeldMoveError& why = trash.error();
    const bool missing = why.fault == HeldMoveFault::system && why.error == ENOENT;
    return skip(missing ? RestoreReason::not_in_trash : RestoreReason::failed);
  }
  struct stat st{};
  if (::fstatat(trash->fd(), std::string(file_name(*entry.trashed)).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return skip(errno == ENOENT ? RestoreReason::not_in_trash : RestoreReason::failed);
  if (entry.ino != 0 && identity_of(st) != ItemIdentity{entry.dev, entry.ino}) return skip(RestoreReason::failed);
  if (path_exists(entry.original)) return skip(RestoreReason::original_occupied);
  if (auto refused = move_back_from(*trash, *entry.trashed, restore_root(home, entry.original), entry.original))
    return skip(*refused);
  entry.restored = true;
  return entry.original;
}

CoreResult<TrashHistory> trash_history() {
  auto dir = app_data_dir();
  if (!dir) return err(dir.error());
  return load_trash_history(*dir);
}

CoreResult<RestoreReport> restore_trash_session(const std::string& id) {
  auto home = restore_home();
  if (!home) return err(home.error());
  auto dir = app_data_dir();
  if (!dir) return err(dir.error());
  LockedFile file(history_file(*dir));
  TrashHistory history = load_folded(file, *dir);
  TrashSession* session = nullptr;
  for (auto& s : history.sessions)
    if (s.id == id) {
      session = &s;
      break;
    }
  if (!session) return err(CoreError::io("session not found"));
  RestoreReport report;
  for (auto& entry : session->entries) add_outcome(report, restore_entry(entry, *home));
  // The items are back whatever happens to the file: the report is the answer even when
  // the marks cannot be saved (a later undo then finds them `not_in_trash`).
  (void)save_locked(file, *dir, history.sessions);
  return report;
}

CoreResult<RestoreReport> restore_trash_items(const std::vector<std::string>& paths) {
  auto home = restore_home();
  if (!home) return err(home.error());
  auto dir = app_data_dir();
  if (!dir) return err(dir.error());
  LockedFile file(history_file(*dir));
  TrashHistory history = load_folded(file, *dir);
  RestoreReport report;
  for (const auto& path : paths) {
    if (TrashedEntry* entry = find_unrestored_entry(history, path))
      add_outcome(report, restore_entry(*entry, *home));
    else
      report.skipped.push_back(RestoreSkip{"", path, RestoreReason::unknown});
  }
  (void)save_locked(file, *dir, history.sessions);
  return report;
}

}  // namespace nimbra
