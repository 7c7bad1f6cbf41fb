// The back end's one JSON layer (nlohmann-json underneath).
// Objects keep the order their fields were written in, so answers and files come
// out in the field orders the product documents. The reader is strict: a key
// given twice in one object is refused instead of silently keeping the last.
//
//   auto doc = parse_json(text);          // Result<Json, std::string>
//   Json out = Json::object(); out["id"] = "x";
//   std::string text = to_pretty_json(out);   // to_json_text(out) for IPC
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace nimbra {

using Json = nlohmann::ordered_json;

// Containers nested deeper than this make a document unreadable (never an abort).
inline constexpr std::size_t kMaxJsonDepth = 256;
// A number written with more characters makes a document unreadable: real writers use a
// few dozen, and the library reads a long one in time growing faster than its length (a
// number of 100 MB takes it over a minute) and quotes it whole in its error texts.
inline constexpr std::size_t kMaxJsonNumberLength = 300;
// A reason a text was refused is cut to this many bytes: the library's quote the text it
// stopped at, whatever its length.
inline constexpr std::size_t kJsonReasonLimit = 256;

// Parses one JSON document. Fails with a readable reason on bad syntax, anything but white
// space after the value, nesting deeper than kMaxJsonDepth, a number longer than
// kMaxJsonNumberLength or a duplicate key ("duplicate key `name`"). Time and memory grow
// linearly with the text. Unsigned integers keep their full 64-bit range; strings stay strings.
Result<Json, std::string> parse_json(std::string_view text);

// Where a repeated key counts: `where` names the enclosing containers from the root
// (object members by key, list elements as "[]"), `key` the key seen twice.
using DuplicateKeyRule = std::function<bool(const std::vector<std::string>& where, const std::string& key)>;
// parse_json for files whose readers skip what they do not know: a key given twice is
// refused only where `rule` says so; elsewhere the last value stands.
Result<Json, std::string> parse_json(std::string_view text, const DuplicateKeyRule& rule);

// Follows JSON text as it goes by for what the library's reader must not be given: a NUL
// byte (it takes one for the end of the text; valid JSON never holds one, not even inside
// a string) and a number longer than kMaxJsonNumberLength. Strings are followed, so what
// they hold counts for nothing.
class JsonTextCheck {
 public:
  // Why the text must stop within `bytes`, or an empty text.
  std::string feed(std::string_view bytes);

 private:
  bool in_string_ = false;
  bool escaped_ = false;
  std::size_t number_ = 0;  // characters of the number being read
};

// `why` cut to kJsonReasonLimit bytes.
std::string json_reason(std::string_view why);

// The library's event reader, strict (nothing but white space after the value), over
// [first, last): the reason it stopped (cut by json_reason), or an empty text. Used by
// read_json_events.
template <class Events, class Iterator>
std::string read_json_events_between(Iterator first, Iterator last, Events& events) {
  try {
    if (Json::sax_parse(first, last, &events, Json::input_format_t::json, /*strict=*/true)) return {};
  } catch (const Json::exception& e) {
    return json_reason(e.what());
  }
  return events.error().empty() ? std::string("unreadable JSON") : json_reason(events.error());
}

// Runs the library's event reader over `text` read as parse_json reads it (one value,
// nothing but white space after it, no NUL byte, no number past kMaxJsonNumberLength),
// handing each part to `events` (the library's SAX interface): for readers of large files
// that fill their own records instead of a value tree. `events` keeps its own nesting limit
// and tells why it stopped through `error()`. Answers the reason the text was refused, or
// an empty text.
template <class Events>
std::string read_json_events(std::string_view text, Events& events) {
  if (std::string why = JsonTextCheck().feed(text); !why.empty()) return why;
  return read_json_events_between(text.begin(), text.end(), events);
}

// Text read a piece at a time (a state file of tens of MB), as the library's reader takes
// its input: never whole in memory. `fill(buffer, size)` puts the next bytes in `buffer`
// and answers how many, 0 at the end, or the errno of a failed read.
class JsonPieces {
 public:
  using Fill = std::function<Result<std::size_t, int>(char* buffer, std::size_t size)>;
  explicit JsonPieces(Fill fill);

  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;
    Iterator() = default;
    explicit Iterator(JsonPieces* pieces) : pieces_(pieces) {}
    reference operator*() const { return pieces_->buffer_[pieces_->at_]; }
    Iterator& operator++() {
      if (++pieces_->at_ == pieces_->length_) pieces_->next_piece();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    // Only ever compared with the end.
    bool operator==(const Iterator& other) const { return ended() == other.ended(); }

   private:
    bool ended() const { return !pieces_ || pieces_->at_ == pieces_->length_; }
    JsonPieces* pieces_ = nullptr;
  };

  Iterator begin();
  Iterator end() { return Iterator(); }
  // Why the text stopped early, if it did: a failed read, or what JsonTextCheck refuses.
  const std::string& failure() const { return failure_; }

 private:
  static constexpr std::size_t kPiece = 256 << 10;
  void next_piece();
  Fill fill_;
  std::unique_ptr<char[]> buffer_;
  std::size_t at_ = 0;
  std::size_t length_ = 0;
  bool started_ = false;
  JsonTextCheck check_;
  std::string failure_;
};

// read_json_events over text read a piece at a time.
template <class Events>
std::string read_json_events(JsonPieces& pieces, Events& events) {
  std::string why = read_json_events_between(pieces.begin(), pieces.end(), events);
  // A piece that could not be read, or was refused by the check, ended the text early.
  return pieces.failure().empty() ? why : pieces.failure();
}

// Compact text, as sent over IPC.
std::string to_json_text(const Json& value);

// Two-space indentation, no final newline: the form of the files we keep.
std::string to_pretty_json(const Json& value);

// Appends `text` as a JSON string, byte for byte what to_json_text(Json(text)) gives (bad
// UTF-8 replaced by U+FFFD), without building a value: for writers of large files.
void append_json_string(std::string& out, std::string_view text);

// Reads an unsigned 64-bit number (no sign, no fraction, no text).
bool json_is_u64(const Json& value);

}  // namespace nimbra
