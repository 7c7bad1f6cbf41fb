// The undo-history file reader on arbitrary bytes: read whole and in pieces of every size
// it must give what a plain reading of the value tree gives; its writer must give back
// what was read.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/trash/history.h"

namespace {

using nimbra::Json;

// The file's rules read off the value tree: the plain form the event reader must match.
bool known_key(const std::vector<std::string>& where, const std::string& key) {
  static const std::vector<std::string> kSession{"sessions", "[]"};
  static const std::vector<std::string> kEntry{"sessions", "[]", "entries", "[]"};
  if (where.empty()) return key == "sessions";
  if (where == kSession) return key == "id" || key == "ts" || key == "source" || key == "bytes" || key == "entries";
  if (where == kEntry)
    return key == "original" || key == "trashed" || key == "restored" || key == "dev" || key == "ino" ||
           key == "part_of";
  return false;
}

std::optional<nimbra::TrashHistory> read_tree(std::string_view text) {
  auto doc = nimbra::parse_json(text, known_key);
  if (!doc || !doc->is_object()) return std::nullopt;
  auto sessions = doc->find("sessions");
  if (sessions == doc->end() || !sessions->is_array()) return std::nullopt;
  nimbra::TrashHistory history;
  for (const Json& s : *sessions) {
    if (!s.is_object()) return std::nullopt;
    auto id = s.find("id"), ts = s.find("ts"), source = s.find("source"), bytes = s.find("bytes"),
         entries = s.find("entries");
    if (id == s.end() || !id->is_string() || ts == s.end() || !ts->is_number_unsigned() || source == s.end() ||
        !source->is_string() || bytes == s.end() || !bytes->is_number_unsigned() || entries == s.end() ||
        !entries->is_array())
      return std::nullopt;
    nimbra::TrashSession session{id->get<std::string>(), ts->get<std::uint64_t>(), source->get<std::string>(),
                                 bytes->get<std::uint64_t>(), {}};
    for (const Json& e : *entries) {
      if (!e.is_object()) return std::nullopt;
      nimbra::TrashedEntry entry;
      auto original = e.find("original");
      if (original == e.end() || !original->is_string()) return std::nullopt;
      entry.original = original->get<std::string>();
      if (auto trashed = e.find("trashed"); trashed != e.end() && !trashed->is_null()) {
        if (!trashed->is_string()) return std::nullopt;
        entry.trashed = trashed->get<std::string>();
      }
      if (auto restored = e.find("restored"); restored != e.end()) {
        if (!restored->is_boolean()) return std::nullopt;
        entry.restored = restored->get<bool>();
      }
      if (auto part_of = e.find("part_of"); part_of != e.end()) {
        if (!part_of->is_string()) return std::nullopt;
        entry.part_of = part_of->get<std::string>();
      }
      for (auto [key, field] : {std::pair<const char*, std::uint64_t*>{"dev", &entry.dev}, {"ino", &entry.ino}})
        if (auto number = e.find(key); number != e.end()) {
          if (!number->is_number_unsigned()) return std::nullopt;
          *field = number->get<std::uint64_t>();
        }
      session.entries.push_back(std::move(entry));
    }
    history.sessions.push_back(std::move(session));
  }
  return history;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto history = nimbra::read_trash_history(text);
  auto tree = read_tree(text);
  if (history.ok() != tree.has_value()) __builtin_trap();
  if (history && history->sessions != tree->sessions) __builtin_trap();

  // In pieces whose size the first byte picks: every piece boundary reads the same.
  const std::size_t step = size == 0 ? 1 : data[0] % 16 + 1;
  nimbra::JsonPieces pieces([text, step, at = std::size_t{0}](char* buffer, std::size_t room) mutable
                            -> nimbra::Result<std::size_t, int> {
    const std::size_t n = std::min({step, room, text.size() - at});
    std::memcpy(buffer, text.data() + at, n);
    at += n;
    return n;
  });
  auto in_pieces = nimbra::read_trash_history(pieces);
  if (in_pieces.ok() != history.ok()) __builtin_trap();
  if (history && in_pieces->sessions != history->sessions) __builtin_trap();

  if (!history) return 0;
  // The file's writer gives back whatever was read, the fields kept only in the file (an
  // item's device and inode) included; an identity without its inode is none, and is
  // written as none.
  auto again = nimbra::read_trash_history(nimbra::trash_history_text(history->sessions));
  auto read = history->sessions;
  for (auto& session : read)
    for (auto& entry : session.entries)
      if (entry.ino == 0) entry.dev = 0;
  if (!again || again->sessions != read) __builtin_trap();
  return 0;
}
