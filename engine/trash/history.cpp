#include "engine/trash/history.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/app_data.h"
#include "engine/core/atomic_file.h"
#include "engine/core/clock.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "base/system_roots.h"
#include "engine/trash/held_move.h"
#include "engine/trash/trash_journal.h"

namespace nimbra {
namespace {

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Written straight out, a piece at a time: the file can hold 200,000 entries, and a value
// tree of them (or the whole text at once) costs more than the disk write itself. `sink`
// gives the text to append to and takes it after each entry.
template <class Sink>
void write_history_text(Sink& sink, const std::vector<TrashSession>& sessions) {
  std::string& out = sink.text();
  auto number = [&out](std::uint64_t n) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out.append(buf, end);
  };
  if (sessions.empty()) {
    out += "{\n  \"sessions\": []\n}";
    return;
  }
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
      if (e.part_of) {
        out += ",\n          \"part_of\": ";
        append_json_string(out, *e.part_of);
      }
      out += "\n        }";
      sink.piece_done();
    }
    out += "\n      ]\n    }";
  }
  out += "\n  ]\n}";
}

std::string history_file(const std::string& dir) { return join_path(dir, kTrashHistoryFile); }

// Reads the history under the file's lock; what cannot be used reads as empty and is
// marked so that the next write keeps it aside.
TrashHistory load_locked(LockedFile& file) {
  TrashHistory unreadable;
  unreadable.unreadable = true;
  auto opened = file.open_for_reading();
  if (!opened) {
    if (opened.error() == ENOENT) return {};
    file.mark_damaged();
    return unreadable;
  }
  // Read as it is parsed: the file can run to tens of MB.
  JsonPieces pieces([&opened](char* buffer, std::size_t size) { return opened->read_some(buffer, size); });
  auto parsed = read_trash_history(pieces);
  if (!parsed) {
    file.mark_damaged();
    return unreadable;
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
  return file.write_pieces([&sessions](PieceWriter& out) { write_history_text(out, sessions); });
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

// The unrestored entry with this Trash path in the oldest session that has one, and that session.
std::pair<TrashedEntry*, TrashSession*> find_unrestored_entry(TrashHistory& history, const std::string& trashed) {
  for (auto s = history.sessions.rbegin(); s != history.sessions.rend(); ++s)
    for (auto& entry : s->entries)
      if (!entry.restored && entry.trashed && *entry.trashed == trashed) return {&entry, &*s};
  return {nullptr, nullptr};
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

namespace {

// An entry's fields, with room made for `extra` more that an answer adds: a full history
// makes hundreds of thousands of them.
Json entry_json(const TrashedEntry& entry, std::size_t extra) {
  Json out = Json::object();
  out.get_ref<Json::object_t&>().reserve(3 + (entry.part_of ? 1 : 0) + extra);
  out["original"] = entry.original;
  out["trashed"] = optional_text(entry.trashed);
  out["restored"] = entry.restored;
  // The identity noted at the move stays in the stored file: it is the engine's check, not
  // something the interface shows.
  if (entry.part_of) out["part_of"] = *entry.part_of;
  return out;
}

template <class EntryJson>
Json session_json(const TrashSession& session, EntryJson&& entry_of) {
  Json out = Json::object();
  out["id"] = session.id;
  out["ts"] = session.ts;
  out["source"] = session.source;
  out["bytes"] = session.bytes;
  Json entries = Json::array();
  entries.get_ref<Json::array_t&>().reserve(session.entries.size());
  for (const auto& e : session.entries) entries.push_back(entry_of(e));
  out["entries"] = std::move(entries);
  return out;
}

template <class EntryJson>
Json sessions_json(const TrashHistory& history, EntryJson&& entry_of) {
  Json sessions = Json::array();
  sessions.get_ref<Json::array_t&>().reserve(history.sessions.size());
  for (const auto& s : history.sessions) sessions.push_back(session_json(s, entry_of));
  Json out = Json::object();
  out["sessions"] = std::move(sessions);
  return out;
}

}  // namespace

Json to_json(const TrashedEntry& entry) { return entry_json(entry, 0); }

Json to_json(const TrashSession& session) {
  return session_json(session, [](const TrashedEntry& e) { return entry_json(e, 0); });
}

Json to_json(const TrashHistory& history) {
  return sessions_json(history, [](const TrashedEntry& e) { return entry_json(e, 0); });
}

Json trash_history_answer(const TrashHistory& history, std::string_view home) {
  RestoreCheck check(home);
  Json out = sessions_json(history, [&check](const TrashedEntry& entry) {
    Json answer = entry_json(entry, 1);
    const std::optional<bool> in_trash = check.in_trash(entry);
    answer["in_trash"] = in_trash ? Json(*in_trash) : Json(nullptr);
    auto refusal = entry.restored ? std::nullopt : check.refusal(entry);
    answer["restorable"] = !entry.restored && !refusal;
    if (refusal) {
      answer["restore_reason"] = restore_reason_name(refusal->reason);
      if (refusal->cause) answer["restore_cause"] = to_json(*refusal->cause);
      if (refusal->failed_at) answer["restore_failed_at"] = *refusal->failed_at;
    }
    return answer;
  });
  out["unreadable"] = history.unreadable;
  return out;
}

std::string trash_history_text(const std::vector<TrashSession>& sessions) {
  std::size_t estimate = 32;
  for (const auto& s : sessions) {
    estimate += 160 + s.id.size() + s.source.size();
    for (const auto& e : s.entries)
      estimate += 110 + e.original.size() + (e.trashed ? e.trashed->size() : 0) + (e.part_of ? 20 + e.part_of->size() : 0);
  }
  struct WholeText {
    std::string all;
    std::string& text() { return all; }
    void piece_done() {}
  } out;
  out.all.reserve(estimate);
  write_history_text(out, sessions);
  return std::move(out.all);
}

Json to_json(const RestoreReport& report) {
  Json skipped = Json::array();
  for (const auto& s : report.skipped) {
    Json skip = Json::object();
    skip["original"] = s.original;
    skip["trashed"] = optional_text(s.trashed);
    skip["reason"] = restore_reason_name(s.reason);
    if (s.part_of) skip["part_of"] = *s.part_of;
    if (s.cause) skip["cause"] = to_json(*s.cause);
    skipped.push_back(std::move(skip));
  }
  Json out = Json::object();
  out["restored"] = report.restored;
  out["skipped"] = std::move(skipped);
  return out;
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

// Where the way back is walked from, as the move walked it: a link planted on it since is
// refused, never followed.
struct RestoreRoot {
  const std::string* shared = nullptr;  // one of the bounds' roots
  std::string own;                      // else a volume, named for this path
  RootLink link = RootLink::Follow;     // Refuse for a volume, an entry of /Volumes
  const std::string& folder() const { return shared ? *shared : own; }
};

// The names of an absolute path after its leading "/", one at a time, as path_components
// gives them (empty names and "." skipped), without making a list: a full history weighs
// hundreds of thousands of paths.
class PathNames {
 public:
  explicit PathNames(std::string_view path) : rest_(path) {}
  std::optional<std::string_view> next() {
    while (!rest_.empty()) {
      const std::size_t slash = rest_.find('/');
      const std::string_view name = rest_.substr(0, slash);
      rest_ = slash == std::string_view::npos ? std::string_view() : rest_.substr(slash + 1);
      if (!name.empty() && name != ".") return name;
    }
    return std::nullopt;
  }

 private:
  std::string_view rest_;
};

// The names of an absolute path; a relative one gets a name no path has ("/"), so that
// nothing is found inside it, as path_components keeps them apart.
std::vector<std::string> names_of(std::string_view path) {
  if (path.empty() || path.front() != '/') return {"/"};
  auto parts = path_components(path);
  parts.erase(parts.begin());
  return parts;
}

// For a clean absolute `path` (is_clean_absolute): how many names it has past `base`'s
// (and `last`, when given) when it starts with all of them, else nothing. Nothing too for
// a path that is not clean and absolute.
std::optional<std::size_t> names_past(std::string_view path, const std::vector<std::string>& base,
                                      std::optional<std::string_view> last = std::nullopt) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  const std::size_t count = base.size() + (last ? 1 : 0);
  PathNames names(path);
  std::size_t seen = 0;
  bool inside = true;
  while (auto name = names.next()) {
    if (*name == "..") return std::nullopt;
    if (seen < count && inside) inside = *name == (seen < base.size() ? std::string_view(base[seen]) : *last);
    ++seen;
  }
  if (!inside || seen < count) return std::nullopt;
  return seen - count;
}

// The name of the volume whose Trash for the user holds `trashed` strictly below it
// ("<volumes>/<name>/.Trashes/<user>/..."), as volume_trash_of finds it.
std::optional<std::string_view> volume_name_of(const RestoreBounds& bounds, std::string_view trashed) {
  if (trashed.empty() || trashed.front() != '/') return std::nullopt;
  const std::size_t n = bounds.volumes_names.size();
  PathNames names(trashed);
  std::size_t seen = 0;
  std::string_view volume;
  while (auto name = names.next()) {
    if (*name == "..") return std::nullopt;
    if (seen < n && *name != bounds.volumes_names[seen]) return std::nullopt;
    if (seen == n) volume = *name;
    if (seen == n + 1 && *name != ".Trashes") return std::nullopt;
    if (seen == n + 2 && *name != bounds.user_name) return std::nullopt;
    ++seen;
  }
  if (seen < n + 4) return std::nullopt;
  return volume;
}

std::optional<RestoreRoot> restore_root(const RestoreBounds& bounds, std::string_view trashed,
                                        std::string_view original) {
  if (bounds.home.empty()) return std::nullopt;
  auto strictly_inside = [original](const std::vector<std::string>& root) {
    auto past = names_past(original, root);
    return past && *past > 0;
  };
  if (auto volume = volume_name_of(bounds, trashed)) {
    auto past = names_past(original, bounds.volumes_names, *volume);
    if (past && *past > 0) return RestoreRoot{nullptr, join_path(bounds.volumes_folder, *volume), RootLink::Refuse};
    return std::nullopt;
  }
  auto in_home_trash = names_past(trashed, bounds.home_trash_names);
  if (!in_home_trash || *in_home_trash == 0) return std::nullopt;
  for (std::size_t i = 0; i < bounds.roots.size(); ++i)
    if (strictly_inside(bounds.root_names[i])) return RestoreRoot{&bounds.roots[i], {}, RootLink::Follow};
  return std::nullopt;
}

// What refused a step of a restore: a link on the way is named as such (following it would
// take the item elsewhere), an entry that changed under the check as changed.
FailureReason restore_cause(const HeldMoveError& why) {
  switch (why.fault) {
    case HeldMoveFault::link: return FailureReason(ReasonKind::link);
    case HeldMoveFault::refused: return FailureReason(ReasonKind::changed);
    case HeldMoveFault::not_inside: return FailureReason(ReasonKind::other);
    case HeldMoveFault::system: break;
  }
  return failure_reason_of_errno(why.error);
}

RestoreRefusal failed_by(FailureReason cause) { return RestoreRefusal{RestoreReason::failed, std::move(cause)}; }

RestoreRefusal failed_at(FailureReason cause, const std::string& path) {
  RestoreRefusal refusal = failed_by(std::move(cause));
  refusal.failed_at = path;
  return refusal;
}

std::optional<RestoreRefusal> move_back_from(const FolderLister& trash, const std::string& trashed,
                                             const RestoreRoot& root, const std::string& original,
                                             std::optional<ItemIdentity> item) {
  auto moved = move_back_held(trash.fd(), std::string(file_name(trashed)), root.folder(), original,
                              MoveBackOptions{root.link, item});
  if (moved) return std::nullopt;
  const HeldMoveError& why = moved.error();
  if (why.fault == HeldMoveFault::system && why.error == EEXIST) return RestoreRefusal{RestoreReason::original_occupied};
  return failed_by(restore_cause(why));
}

}  // namespace

// Texts looked up by a view of them, so that looking up makes no copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
template <class T>
using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

struct RestoreCheck::State {
  RestoreBounds bounds;
  // Each Trash folder reached (as a restore reaches it) and listed once, not looked at once
  // per entry: a full history names hundreds of thousands of items in one or two folders.
  struct Listed {
    FolderLister held;
    TextSet names;
    std::optional<HeldMoveError> unreached;  // why it could not be reached, when it could not
  };
  TextMap<Listed> trash_folders;  // by the folder as the entries write it
  // Whether the way back to a folder can be walked (nothing) or what stops it, by the root
  // it is walked from, then by the folder as the entries write it.
  TextMap<TextMap<std::optional<FailureReason>>> ways_back;

  // Nothing when the item that moved is in its Trash folder, else why not as a restore
  // would say it: `not_in_trash` when it is gone (or its folder is), `failed` with the
  // cause when the folder cannot be reached or another item lies under its name.
  // `unread` is set when that could not be told: the system refused to read the folder or
  // the item (a link or a file where the folder should be is known not to hold it).
  std::optional<RestoreRefusal> not_there(const TrashedEntry& entry, bool* unread = nullptr) {
    const std::string& trashed = *entry.trashed;
    const std::size_t slash = trashed.rfind('/');
    const std::string_view folder = std::string_view(trashed).substr(0, slash);
    auto it = trash_folders.find(folder);
    if (it == trash_folders.end()) {
      Listed found;
      if (auto held = open_trash_parent(bounds.home, trashed)) {
        found.held = std::move(*held);
        while (const FolderEntry* e = found.held.next()) found.names.emplace(e->name);
        // A listing that broke off leaves names out: those are not read, not gone.
        if (const int error = found.held.error(); error != 0)
          found.unreached = HeldMoveError{HeldMoveFault::system, CoreError::os_error_text(error), error};
      } else {
        found.unreached = std::move(held).error();
      }
      it = trash_folders.emplace(std::string(folder), std::move(found)).first;
    }
    if (const auto& why = it->second.unreached;
        why && !(why->fault == HeldMoveFault::system && why->error == ENOENT)) {
      if (unread) *unread = why->fault == HeldMoveFault::system;
      return failed_at(restore_cause(*why), trashed);
    }
    // The name ends the path: it is looked up in place, and handed to the system as it is.
    const char* name = trashed.c_str() + slash + 1;
    if (!it->second.names.contains(std::string_view(name))) return RestoreRefusal{RestoreReason::not_in_trash};
    if (entry.ino == 0) return std::nullopt;
    // Only the item that moved comes back, never another put under its name since.
    struct stat st{};
    if (reads::fstatat(it->second.held.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return RestoreRefusal{RestoreReason::not_in_trash};
      if (unread) *unread = true;
      return failed_at(failure_reason_of_errno(errno), trashed);
    }
    if (identity_of(st) != ItemIdentity{entry.dev, entry.ino}) return failed_by(FailureReason(ReasonKind::changed));
    return std::nullopt;
  }

  std::optional<FailureReason> way_back(const RestoreRoot& root, const std::string& original) {
    const std::size_t slash = original.rfind('/');
    const std::string_view name = std::string_view(original).substr(slash + 1);
    // The final name is not walked but must be one the move back can make.
    if (name.empty() || name == "." || name == "..") return FailureReason(ReasonKind::other);
    const std::string_view folder = std::string_view(original).substr(0, slash);
    auto by_root = ways_back.find(std::string_view(root.folder()));
    if (by_root == ways_back.end())
      by_root = ways_back.emplace(root.folder(), TextMap<std::optional<FailureReason>>()).first;
    auto it = by_root->second.find(folder);
    if (it == by_root->second.end()) {
      auto reached = reach_way_back(root.folder(), original, root.link);
      std::optional<FailureReason> stop;
      if (!reached) stop = restore_cause(reached.error());
      it = by_root->second.emplace(std::string(folder), std::move(stop)).first;
    }
    return it->second;
  }
};

RestoreCheck::RestoreCheck(std::string_view home) : state_(std::make_unique<State>()) {
  state_->bounds = restore_bounds(home);
}

RestoreCheck::~RestoreCheck() = default;

std::optional<bool> RestoreCheck::in_trash(const TrashedEntry& entry) {
  if (entry.restored || !entry.trashed) return false;
  bool unread = false;
  auto gone = state_->not_there(entry, &unread);
  if (unread) return std::nullopt;
  return !gone;
}

bool RestoreCheck::can_come_back(const TrashedEntry& entry) { return !refusal(entry); }

std::optional<RestoreRefusal> RestoreCheck::refusal(const TrashedEntry& entry) {
  if (entry.restored) return RestoreRefusal{RestoreReason::already_restored};
  if (!entry.trashed) return RestoreRefusal{RestoreReason::unknown};
  if (entry.original.empty() || !is_clean_absolute(entry.original)) return RestoreRefusal{RestoreReason::invalid};
  auto root = restore_root(state_->bounds, *entry.trashed, entry.original);
  if (!root) return RestoreRefusal{RestoreReason::invalid};
  if (auto gone = state_->not_there(entry)) return gone;
  if (auto stop = state_->way_back(*root, entry.original)) {
    // A folder on the way back that is now a link (or a loop of them, which a walk that
    // follows no link cannot tell apart) is what the walk found: the item cannot come back
    // from here, said as such with its reason. Any other stop is a read that failed, and
    // says where.
    if (stop->kind == ReasonKind::link) return failed_by(std::move(*stop));
    return failed_at(std::move(*stop), entry.original);
  }
  return std::nullopt;
}

RestoreBounds restore_bounds(std::string_view home) {
  RestoreBounds bounds;
  if (home.empty()) return bounds;
  bounds.home = std::string(home);
  bounds.user = trash_user_id(home);
  for (const std::string& root : {bounds.home, system_path("/Applications")}) {
    bounds.roots.push_back(root);
    if (auto canonical = canonical_path(root); canonical && *canonical != root) bounds.roots.push_back(*canonical);
  }
  bounds.home_trash_names = names_of(join_path(bounds.home, ".Trash"));
  for (const auto& root : bounds.roots) bounds.root_names.push_back(names_of(root));
  bounds.volumes_names = names_of(system_path("/Volumes"));
  for (const auto& name : bounds.volumes_names) bounds.volumes_folder += "/" + name;
  bounds.user_name = std::to_string(bounds.user);
  return bounds;
}

bool may_restore_to(const RestoreBounds& bounds, std::string_view trashed, std::string_view original) {
  return restore_root(bounds, trashed, original).has_value();
}

std::optional<RestoreReason> move_back(const std::string& home, const std::string& trashed,
                                       const std::string& original) {
  const RestoreBounds bounds = restore_bounds(home);
  auto root = restore_root(bounds, trashed, original);
  if (!root) return RestoreReason::invalid;
  auto trash = open_trash_parent(home, trashed);
  if (!trash) return RestoreReason::failed;
  auto refused = move_back_from(*trash, trashed, *root, original, std::nullopt);
  if (!refused) return std::nullopt;
  return refused->reason;
}

std::variant<std::string, RestoreSkip> restore_entry(TrashedEntry& entry, std::string_view home) {
  return restore_entry(entry, restore_bounds(home));
}

std::variant<std::string, RestoreSkip> restore_entry(TrashedEntry& entry, const RestoreBounds& bounds) {
  auto skip = [&](RestoreRefusal why) {
    return RestoreSkip{entry.original, entry.trashed, why.reason, entry.part_of, std::move(why.cause)};
  };
  if (entry.restored) return skip(RestoreReason::already_restored);
  if (!entry.trashed) return skip(RestoreReason::unknown);
  if (entry.original.empty() || !is_clean_absolute(entry.original)) return skip(RestoreReason::invalid);
  if (!is_in_trash(bounds.home, *entry.trashed)) return skip(RestoreReason::invalid);
  // No move of ours comes from anywhere else: a history that says so was not written by one.
  auto root = restore_root(bounds, *entry.trashed, entry.original);
  if (!root) return skip(RestoreReason::invalid);
  // The item is taken from its Trash folder held open (reached without following a link),
  // so a Trash swapped for a link to another folder gives nothing back from there.
  auto trash = open_trash_parent(bounds.home, *entry.trashed);
  if (!trash) {
    const HeldMoveError& why = trash.error();
    if (why.fault == HeldMoveFault::system && why.error == ENOENT) return skip(RestoreReason::not_in_trash);
    return skip(failed_by(restore_cause(why)));
  }
  struct stat st{};
  if (reads::fstatat(trash->fd(), std::string(file_name(*entry.trashed)).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? skip(RestoreReason::not_in_trash) : skip(failed_by(failure_reason_of_errno(errno)));
  if (entry.ino != 0 && identity_of(st) != ItemIdentity{entry.dev, entry.ino})
    return skip(failed_by(FailureReason(ReasonKind::changed)));
  if (path_exists(entry.original)) return skip(RestoreReason::original_occupied);
  // The rename looks the name up again: only the item just checked may stay at `original`.
  if (auto refused = move_back_from(*trash, *entry.trashed, *root, entry.original, identity_of(st)))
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
  const RestoreBounds bounds = restore_bounds(*home);
  for (auto& entry : session->entries) add_outcome(report, restore_entry(entry, bounds));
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
  const RestoreBounds bounds = restore_bounds(*home);
  std::unordered_set<std::string> brought_along;
  for (const auto& path : paths) {
    auto [entry, session] = find_unrestored_entry(history, path);
    if (!entry) {
      // Asked for after it came back as part of an item asked for before: nothing to tell.
      if (!brought_along.count(path)) report.skipped.push_back(RestoreSkip{"", path, RestoreReason::unknown});
      continue;
    }
    auto outcome = restore_entry(*entry, bounds);
    const bool back = std::holds_alternative<std::string>(outcome);
    add_outcome(report, std::move(outcome));
    if (!back) continue;
    // Its parts come back with it: an item without them is not whole.
    for (auto& part : session->entries)
      if (!part.restored && part.part_of == entry->original) {
        if (part.trashed) brought_along.insert(*part.trashed);
        add_outcome(report, restore_entry(part, bounds));
      }
  }
  (void)save_locked(file, *dir, history.sessions);
  return report;
}

}  // namespace nimbra
