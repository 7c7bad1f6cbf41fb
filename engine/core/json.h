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
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace nimbra {

using Json = nlohmann::ordered_json;

// Containers nested deeper than this make a document unreadable (never an abort).
inline constexpr std::size_t kMaxJsonDepth = 256;

// Parses one JSON document. Fails with a readable reason on bad syntax, anything but white
// space after the value, nesting deeper than kMaxJsonDepth or a duplicate key
// ("duplicate key `name`"). Time and memory grow linearly with the text. Unsigned integers keep their full 64-bit range; strings stay strings.
Result<Json, std::string> parse_json(std::string_view text);

// Where a repeated key counts: `where` names the enclosing containers from the root
// (object members by key, list elements as "[]"), `key` the key seen twice.
using DuplicateKeyRule = std::function<bool(const std::vector<std::string>& where, const std::string& key)>;
// parse_json for files whose readers skip what they do not know: a key given twice is
// refused only where `rule` says so; elsewhere the last value stands.
Result<Json, std::string> parse_json(std::string_view text, const DuplicateKeyRule& rule);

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
