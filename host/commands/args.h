// Typed readers of a call's JSON arguments. Each read names the command and the key so that
// a bad argument becomes the shell's rejection text, "invalid args `key` for command `name`: why".
// A command reads its arguments in its documented order and stops at the first failure.
//
//   Args args("trash_files", R"({"paths":["/a"],"dryRun":true})");
//   auto paths = arg_string_list(args, "paths");   // Result<std::vector<std::string>, std::string>
//   if (!paths) return reject_text(paths.error());
#pragma once

#include <cstdint>
#include <utility>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"
#include "base/result.h"

namespace nimbra::host {

// A call's arguments: the command name and the arguments text, parsed once. Text that is
// not JSON (or repeats a key) is kept as the parser's reason and fails every read of a key.
class Args {
 public:
  Args(std::string command, std::string_view json_text);
  const std::string& command() const { return command_; }
  // The parsed value (null when the text was empty or could not be parsed).
  const Json& value() const { return value_; }
  const std::string& parse_error() const { return parse_error_; }
  // Why reading `key` fails because a key was given twice in it or as it (empty: it was not).
  std::string repeat_in(std::string_view key) const;

 private:
  std::string command_;
  Json value_;
  std::string parse_error_;
  // Keys given twice: the argument they stand in (or are) and the repeated key. Only an
  // argument the command reads is refused for it.
  std::vector<std::pair<std::string, std::string>> repeats_;
};

template <class T>
using ArgResult = Result<T, std::string>;  // the value, or the whole rejection text

// "invalid args `" + key + "` for command `" + command + "`: " + reason
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason);

// "Absent" below means a missing key or a JSON null. Integers never come from strings,
// fractions or negative numbers.
ArgResult<std::string> arg_string(const Args& args, std::string_view key);
ArgResult<std::optional<std::string>> arg_opt_string(const Args& args, std::string_view key);
ArgResult<bool> arg_bool(const Args& args, std::string_view key);
ArgResult<std::optional<bool>> arg_opt_bool(const Args& args, std::string_view key);
ArgResult<std::vector<std::string>> arg_string_list(const Args& args, std::string_view key);
ArgResult<std::optional<std::vector<std::string>>> arg_opt_string_list(const Args& args,
                                                                        std::string_view key);
ArgResult<std::uint32_t> arg_u32(const Args& args, std::string_view key);
ArgResult<std::optional<std::uint32_t>> arg_opt_u32(const Args& args, std::string_view key);
ArgResult<std::uint64_t> arg_u64(const Args& args, std::string_view key);
ArgResult<std::optional<std::uint64_t>> arg_opt_u64(const Args& args, std::string_view key);

// Records arrive as an object (fields by key, other keys ignored) or as an array of the field
// values in field order. The reader answers the record as an object with exactly its fields,
// in field order, each checked for its type.
enum class FieldType { text, flag, text_list };
struct RecordField {
  std::string_view key;
  FieldType type;
};
struct RecordShape {
  std::string_view name;  // as the messages call it, e.g. "struct Whitelist"
  std::span<const RecordField> fields;
};
ArgResult<Json> arg_record(const Args& args, std::string_view key, const RecordShape& shape);

// A required argument decoded by the record's own reader (value -> T, or the reason).
//   auto wl = arg_with<Whitelist>(args, "wl", deserialize_whitelist);
ArgResult<const Json*> arg_value(const Args& args, std::string_view key);
template <class T, class F>
ArgResult<T> arg_with(const Args& args, std::string_view key, F&& read) {
  auto value = arg_value(args, key);
  if (!value) return err(std::move(value).error());
  Result<T, std::string> decoded = read(**value);
  if (!decoded) return err(invalid_args_text(args.command(), key, decoded.error()));
  return std::move(*decoded);
}

// The record check on its own (for values that do not come from a call): the reason on failure.
Result<Json, std::string> read_record(const Json& value, const RecordShape& shape);

}  // namespace nimbra::host
