// The undo-history file's reader. The file can hold 200,000 entries and is read whole
// before every recorded action, so its sessions are filled straight from the JSON
// reader's events: a value tree of them would cost several times the file in memory,
// built and freed on every action.
//
// Rules: the document is an object whose `sessions` is a list; sessions and entries must
// hold their known fields with the right types; a known key given twice is refused;
// unknown keys are skipped, repeated or not, whatever they hold.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json.h"
#include "engine/trash/history.h"

namespace nimbra {
namespace {

class HistoryEvents {
 public:
  bool null() { return scalar(Kind::Null); }
  bool boolean(bool v) {
    flag_ = v;
    return scalar(Kind::Bool);
  }
  bool number_integer(Json::number_integer_t) { return scalar(Kind::OtherNumber); }
  bool number_unsigned(Json::number_unsigned_t v) {
    number_ = v;
    return scalar(Kind::Unsigned);
  }
  bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(Kind::OtherNumber); }
  bool string(Json::string_t& v) {
    text_ = &v;
    return scalar(Kind::Text);
  }
  bool binary(Json::binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(Json::string_t& k);

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    return fail(e.what());
  }

  const std::string& error() const { return error_; }
  TrashHistory& history() { return history_; }

 private:
  // The containers the reader knows, from the document down.
  enum class At { Root, Sessions, Session, Entries, Entry };
  enum class Kind { Null, Bool, Unsigned, OtherNumber, Text };
  // What the value after a key is read into.
  enum class Field { None, Skip, Sessions, Id, Ts, Source, Bytes, EntryList, Original, Trashed, Restored, Dev, Ino, PartOf };

  // Fields seen in the open session or entry, one bit each.
  static constexpr unsigned bit(Field f) { return 1u << static_cast<unsigned>(f); }

  bool fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }
  TrashSession& session() { return history_.sessions.back(); }
  TrashedEntry& entry() { return session().entries.back(); }

  bool scalar(Kind kind);
  bool open(bool object);
  bool close();

  TrashHistory history_;
  std::vector<At> open_;
  std::size_t depth_ = 0;  // every open container, skipped ones included
  std::size_t skip_ = 0;   // open containers inside a skipped value
  Field field_ = Field::None;
  bool has_sessions_ = false;
  unsigned seen_ = 0;  // in the open session, or entry when one is open
  unsigned session_seen_ = 0;
  std::size_t last_entries_ = 0;  // entries of the last session read that had any
  // The scalar being handed over.
  bool flag_ = false;
  std::uint64_t number_ = 0;
  Json::string_t* text_ = nullptr;
  std::string error_;
};

bool HistoryEvents::key(Json::string_t& k) {
  if (skip_ > 0) return true;
  Field f = Field::Skip;
  switch (open_.back()) {
    case At::Root:
      if (k == "sessions") {
        if (has_sessions_) return fail("duplicate key `sessions`");
        has_sessions_ = true;
        f = Field::Sessions;
      }
      field_ = f;
      return true;
    case At::Session:
      if (k == "id") f = Field::Id;
      else if (k == "ts") f = Field::Ts;
      else if (k == "source") f = Field::Source;
      else if (k == "bytes") f = Field::Bytes;
      else if (k == "entries") f = Field::EntryList;
      break;
    case At::Entry:
      if (k == "original") f = Field::Original;
      else if (k == "trashed") f = Field::Trashed;
      else if (k == "restored") f = Field::Restored;
      else if (k == "dev") f = Field::Dev;
      else if (k == "ino") f = Field::Ino;
      else if (k == "part_of") f = Field::PartOf;
      break;
    default:
      break;
  }
  if (f != Field::Skip) {
    if (seen_ & bit(f)) return fail("duplicate key `" + k + "`");
    seen_ |= bit(f);
  }
  field_ = f;
  return true;
}

bool HistoryEvents::scalar(Kind kind) {
  if (skip_ > 0) return true;
  if (open_.empty()) return fail("expected an object");
  if (open_.back() == At::Sessions) return fail("session: expected an object");
  if (open_.back() == At::Entries) return fail("entry: expected an object");
  const Field f = std::exchange(field_, Field::None);
  switch (f) {
    case Field::Sessions:
      return fail("`sessions` must be a list");
    case Field::Id:
      if (kind != Kind::Text) return fail("session: `id` must be a text");
      session().id = std::move(*text_);
      return true;
    case Field::Source:
      if (kind != Kind::Text) return fail("session: `source` must be a text");
      session().source = std::move(*text_);
      return true;
    case Field::Ts:
      if (kind != Kind::Unsigned) return fail("session: `ts` must be a whole number");
      session().ts = number_;
      return true;
    case Field::Bytes:
      if (kind != Kind::Unsigned) return fail("session: `bytes` must be a whole number");
      session().bytes = number_;
      return true;
    case Field::EntryList:
      return fail("session: `entries` must be a list");
    case Field::Original:
      if (kind != Kind::Text) return fail("entry: `original` must be a text");
      entry().original = std::move(*text_);
      return true;
    case Field::Trashed:
      if (kind == Kind::Null) return true;
      if (kind != Kind::Text) return fail("entry: `trashed` must be a text or null");
      entry().trashed = std::move(*text_);
      return true;
    case Field::Restored:
      if (kind != Kind::Bool) return fail("entry: `restored` must be true or false");
      entry().restored = flag_;
      return true;
    case Field::PartOf:
      if (kind != Kind::Text) return fail("entry: `part_of` must be a text");
      entry().part_of = std::move(*text_);
      return true;
    case Field::Dev:
    case Field::Ino:
      if (kind != Kind::Unsigned)
        return fail(std::string("entry: `") + (f == Field::Dev ? "dev" : "ino") + "` must be a whole number");
      (f == Field::Dev ? entry().dev : entry().ino) = number_;
      return true;
    default:  // a skipped member's value
      return true;
  }
}

bool HistoryEvents::open(bool object) {
  if (++depth_ > kMaxJsonDepth) return fail("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  if (skip_ > 0) {
    ++skip_;
    return true;
  }
  if (open_.empty()) {
    if (!object) return fail("expected an object");
    open_.push_back(At::Root);
    return true;
  }
  switch (open_.back()) {
    case At::Sessions:
      if (!object) return fail("session: expected an object");
      history_.sessions.emplace_back();
      seen_ = 0;
      open_.push_back(At::Session);
      return true;
    case At::Entries:
      if (!object) return fail("entry: expected an object");
      // Room for as many entries as the session before had: sessions of one history tend
      // to be alike, and growing a list of 10,000 entries one doubling at a time moves
      // them over and over.
      if (session().entries.empty()) session().entries.reserve(last_entries_);
      session().entries.emplace_back();
      session_seen_ = seen_;
      seen_ = 0;
      open_.push_back(At::Entry);
      return true;
    default:
      break;
  }
  const Field f = std::exchange(field_, Field::None);
  if (f == Field::Skip) {
    skip_ = 1;
    return true;
  }
  if (f == Field::Sessions && !object) {
    open_.push_back(At::Sessions);
    return true;
  }
  if (f == Field::EntryList && !object) {
    open_.push_back(At::Entries);
    return true;
  }
  // A known field holding a container it never holds: the scalar rules give the reason.
  field_ = f;
  return scalar(Kind::OtherNumber);
}

bool HistoryEvents::close() {
  --depth_;
  if (skip_ > 0) {
    --skip_;
    return true;
  }
  const At at = open_.back();
  open_.pop_back();
  switch (at) {
    case At::Root:
      if (!has_sessions_) return fail("`sessions` must be a list");
      return true;
    case At::Session: {
      // A list that took far less than the room made for it gives the rest back.
      auto& entries = session().entries;
      if (entries.capacity() > 2 * entries.size() + 16) entries.shrink_to_fit();
      if (!entries.empty()) last_entries_ = entries.size();
      for (auto [f, name] : {std::pair{Field::Id, "`id` must be a text"}, {Field::Ts, "`ts` must be a whole number"},
                             {Field::Source, "`source` must be a text"}, {Field::Bytes, "`bytes` must be a whole number"},
                             {Field::EntryList, "`entries` must be a list"}})
        if (!(seen_ & bit(f))) return fail(std::string("session: ") + name);
      return true;
    }
    case At::Entry:
      if (!(seen_ & bit(Field::Original))) return fail("entry: `original` must be a text");
      seen_ = session_seen_;
      return true;
    default:
      return true;
  }
}

}  // namespace

Result<TrashHistory, std::string> read_trash_history(std::string_view text) {
  HistoryEvents events;
  if (std::string why = read_json_events(text, events); !why.empty()) return err(std::move(why));
  return std::move(events.history());
}

Result<TrashHistory, std::string> read_trash_history(JsonPieces& pieces) {
  HistoryEvents events;
  if (std::string why = read_json_events(pieces, events); !why.empty()) return err(std::move(why));
  return std::move(events.history());
}

}  // namespace nimbra
