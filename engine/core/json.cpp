#include "engine/core/json.h"

#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/text.h"

namespace nimbra {

namespace {

// Builds the document from the library's event reader, in time and memory linear in the
// input: the library's own callback form rescans a parent on every closed child, and
// copying each container's path from the root made deep input quadratic. Repeated keys are
// tracked per open object; the path from the root is kept as containers open and close, so
// a repeat costs the same at any depth, under any length of keys.
class Builder {
 public:
  explicit Builder(const DuplicateKeyRule& rule) : rule_(rule) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return put(Json(v)); }
  bool string(Json::string_t& v) { return put(Json(std::move(v))); }
  bool binary(Json::binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(Json::object(), true); }
  bool start_array(std::size_t) { return open(Json::array(), false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Json::string_t& k) {
    Frame& f = frames_.back();
    f.key = std::move(k);
    auto [seen, added] = f.keys.try_emplace(f.key, f.object ? f.value->size() : 0);
    f.replace = !added;
    f.slot = seen->second;
    if (f.replace && rule_(path_, f.key)) return fail("duplicate key `" + shortened(f.key, 64) + "`");
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    if (error_.empty()) error_ = e.what();
    return false;
  }

  Json& result() { return root_; }
  const std::string& error() const { return error_; }

 private:
  struct Frame {
    Json* value;
    bool object;
    std::string key;  // the member being read
    bool replace = false;  // the member's key was seen before: its value replaces the first
    std::size_t slot = 0;  // the member's place among the object's members
    std::unordered_map<std::string, std::size_t> keys;  // each key read so far and its place
  };

  bool fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }

  // Places a value in the container on top (or as the root) and answers where it went.
  Json* place(Json&& v) {
    if (frames_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Frame& f = frames_.back();
    if (!f.object) {
      auto& list = *f.value->get_ptr<Json::array_t*>();
      list.push_back(std::move(v));
      return &list.back();
    }
    auto& members = *f.value->get_ptr<Json::object_t*>();
    if (f.replace) {
      // A repeated key the rule lets through: the last value stands, in the first's place
      // (found by its index: the ordered map's own lookup walks every member).
      Json& slot = members.std::vector<std::pair<const std::string, Json>>::operator[](f.slot).second;
      slot = std::move(v);
      return &slot;
    }
    // A new key: no lookup needed (the ordered map's own insert searches linearly).
    members.std::vector<std::pair<const std::string, Json>>::emplace_back(f.key, std::move(v));
    return &members.back().second;
  }

  bool put(Json&& v) {
    place(std::move(v));
    return true;
  }

  bool open(Json&& container, bool object) {
    if (frames_.size() >= kMaxJsonDepth) return fail("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    Json* at = place(std::move(container));
    if (!frames_.empty()) {
      // The member's key is not needed again until the next one replaces it.
      Frame& parent = frames_.back();
      path_.push_back(parent.object ? std::move(parent.key) : std::string("[]"));
    }
    frames_.push_back(Frame{at, object, {}, false, 0, {}});
    return true;
  }

  bool close() {
    frames_.pop_back();
    if (!path_.empty() && path_.size() >= frames_.size()) path_.pop_back();
    return true;
  }

  const DuplicateKeyRule& rule_;
  Json root_;
  std::vector<Frame> frames_;
  // Where the container on top sits: member keys and "[]" for list elements, from the root.
  std::vector<std::string> path_;
  std::string error_;
};

}  // namespace

Result<Json, std::string> parse_json(std::string_view text, const DuplicateKeyRule& rule) {
  Builder builder(rule);
  if (std::string why = read_json_events(text, builder); !why.empty()) return err(std::move(why));
  return std::move(builder.result());
}

JsonPieces::JsonPieces(Fill fill) : fill_(std::move(fill)), buffer_(new char[kPiece]) {}

JsonPieces::Iterator JsonPieces::begin() {
  if (!started_) {
    started_ = true;
    next_piece();
  }
  return Iterator(this);
}

void JsonPieces::next_piece() {
  at_ = length_ = 0;
  if (!failure_.empty()) return;
  auto got = fill_(buffer_.get(), kPiece);
  if (!got) {
    failure_ = "unreadable: " + std::string(std::strerror(got.error()));
    return;
  }
  if (std::string why = check_.feed(std::string_view(buffer_.get(), *got)); !why.empty()) {
    failure_ = std::move(why);
    return;
  }
  length_ = *got;
}

std::string json_reason(std::string_view why) { return shortened(why, kJsonReasonLimit); }

std::string JsonTextCheck::feed(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\0') return "a NUL byte in the JSON text";
    if (in_string_) {
      if (escaped_)
        escaped_ = false;
      else if (c == '\\')
        escaped_ = true;
      else if (c == '"')
        in_string_ = false;
      continue;
    }
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E') {
      if (++number_ > kMaxJsonNumberLength)
        return "a number longer than " + std::to_string(kMaxJsonNumberLength) + " characters";
      continue;
    }
    number_ = 0;
    in_string_ = c == '"';
  }
  return {};
}

// The strict reader: a repeated key is refused wherever it stands.
Result<Json, std::string> parse_json(std::string_view text) {
  return parse_json(text, [](const std::vector<std::string>&, const std::string&) { return true; });
}

namespace {

// About the length of `value`'s compact text (escapes and replaced bytes aside): room made
// for it before writing saves growing a text of tens of MB one doubling at a time.
std::size_t compact_length(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      std::size_t n = 2;
      for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) n += key.size() + 4 + compact_length(member);
      return n;
    }
    case Json::value_t::array: {
      std::size_t n = 2;
      for (const auto& element : value.get_ref<const Json::array_t&>()) n += 1 + compact_length(element);
      return n;
    }
    case Json::value_t::string:
      return value.get_ref<const Json::string_t&>().size() + 2;
    case Json::value_t::boolean:
      return 5;
    default:
      return 20;  // a number, or null
  }
}

}  // namespace

std::string to_json_text(const Json& value) {
  if (!value.is_structured()) return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(compact_length(value));
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                            Json::error_handler_t::replace);
  writer.dump(value, false, false, 0);
  return out;
}

std::string to_pretty_json(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

void append_json_string(std::string& out, std::string_view text) {
  // Strict UTF-8 passes through the library's writer unchanged.
  if (!is_valid_utf8(text)) {
    // Rare: the library's own replacement rules decide, so both writers agree.
    out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

bool json_is_u64(const Json& value) { return value.is_number_unsigned(); }

}  // namespace nimbra
