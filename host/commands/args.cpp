/*
 * Implements the typed argument readers. Args parses the text once, keeping either the value or
 * the parser's reason, and notes every repeated key. Each arg_* function goes through required or
 * optional. These check the parse error, then a repeat for that key, then look the key up, and
 * only then run a typed reader whose reason is wrapped by invalid_args_text. read_record checks a
 * value against a RecordShape, given either as an object or as an array.
 */
#include "host/commands/args.h"

#include <limits>

namespace nimbra::host {
namespace {

// How a value that was not wanted is named in a mismatch reason.
std::string describe(const Json& v) {
  // Examples: true gives "boolean `true`", 5 gives "integer `5`", 1.5 gives "floating point
  // `1.5`", and a string is shown as JSON text with its quotes; an object falls to "map".
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_unsigned:
    case Json::value_t::number_integer:
      return "integer `" + v.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case Json::value_t::string:
      return "string " + to_json_text(v);
    case Json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

// The value under `key`, null when the arguments are not an object or lack the key.
// Keys compare exactly, so a different letter case counts as missing.
const Json* lookup(const Json& args, std::string_view key) {
  // Arguments that are not an object, such as the null left by empty or unparsable text, make
  // every key read as missing.
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// Unsigned range check shared by the integer readers; the reason on failure.
Result<std::uint64_t, std::string> read_unsigned(const Json& v, std::uint64_t max, std::string_view name) {
  // For u32, 4294967296 gives "invalid value: integer `4294967296`, expected u32". A value of 1.5
  // or "7" fails as an invalid type instead.
  if (v.is_number_unsigned()) {
    std::uint64_t n = v.get<std::uint64_t>();
    if (n > max) return err("invalid value: " + describe(v) + ", expected " + std::string(name));
    return n;
  }
  if (v.is_number_integer()) {
    // nlohmann keeps non-negative integers unsigned, so a signed one is negative.
    return err("invalid value: " + describe(v) + ", expected " + std::string(name));
  }
  return err(invalid_type(v, name));
}

Result<std::string, std::string> read_text(const Json& v) {
  if (!v.is_string()) return err(invalid_type(v, "a string"));
  return v.get<std::string>();
}

// The first element that is not a string ends the read, and the reason names that element, not its
// index.
Result<std::vector<std::string>, std::string> read_text_list(const Json& v) {
  if (!v.is_array()) return err(invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const Json& item : v) {
    if (!item.is_string()) return err(invalid_type(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<bool, std::string> read_flag(const Json& v) {
  if (!v.is_boolean()) return err(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

// Runs `read` on the value of a required key; missing keys and unparsable arguments fail.
template <class F>
auto required(const Args& args, std::string_view key, F read)
    -> ArgResult<std::decay_t<decltype(*read(Json()))>> {
  using T = std::decay_t<decltype(*read(Json()))>;
  const std::string& cmd = args.command();
  // A parse error fails every key, even one that is present. A repeat fails only the argument it
  // was noted under.
  if (!args.parse_error().empty()) return err(invalid_args_text(cmd, key, args.parse_error()));
  if (auto repeat = args.repeat_in(key); !repeat.empty()) return err(invalid_args_text(cmd, key, repeat));
  const Json* v = lookup(args.value(), key);
  if (!v) {
    return err(invalid_args_text(cmd, key, "command " + cmd + " missing required key " + std::string(key)));
  }
  auto r = read(*v);
  if (!r) return err(invalid_args_text(cmd, key, r.error()));
  return T(std::move(*r));
}

template <class F>
auto optional(const Args& args, std::string_view key, F read)
    -> ArgResult<std::optional<std::decay_t<decltype(*read(Json()))>>> {
  using T = std::decay_t<decltype(*read(Json()))>;
  const std::string& cmd = args.command();
  if (!args.parse_error().empty()) return err(invalid_args_text(cmd, key, args.parse_error()));
  if (auto repeat = args.repeat_in(key); !repeat.empty()) return err(invalid_args_text(cmd, key, repeat));
  const Json* v = lookup(args.value(), key);
  // Unlike required, a JSON null counts as absent here. In required, a null reaches the reader and
  // fails as "invalid type: null".
  if (!v || v->is_null()) return std::optional<T>();
  auto r = read(*v);
  if (!r) return err(invalid_args_text(cmd, key, r.error()));
  return std::optional<T>(std::move(*r));
}

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// The cast cannot lose bits, since read_unsigned has already refused anything above 4294967295.
auto read_u32 = [](const Json& v) -> Result<std::uint32_t, std::string> {
  auto n = read_unsigned(v, kU32Max, "u32");
  if (!n) return err(n.error());
  return static_cast<std::uint32_t>(*n);
};
// The limit is the full u64 range, so only negative, fractional and non-number values fail.
auto read_u64 = [](const Json& v) { return read_unsigned(v, kU64Max, "u64"); };

}  // namespace

Args::Args(std::string command, std::string_view json_text) : command_(std::move(command)) {
  // No arguments at all reads like an empty call: every required key is missing.
  if (json_text.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
  // An empty path means the repeated key is itself a top-level argument. Otherwise the first path
  // element names the argument it sits in, e.g. {"wl":{"a":1,"a":2}} notes ("wl","a"), so only
  // reading "wl" fails, with "duplicate key `a`".
  auto parsed = parse_json(json_text, [this](const std::vector<std::string>& where, const std::string& key) {
    repeats_.emplace_back(where.empty() ? key : where.front(), key);
    return false;
  });
  // On failure value_ stays null, so lookup finds no key. The failure is still reported first,
  // through parse_error.
  if (parsed)
    value_ = std::move(*parsed);
  else
    parse_error_ = parsed.error();
}

std::string Args::repeat_in(std::string_view key) const {
  // When an argument holds several repeats, the first one noted names the reason.
  for (const auto& [argument, repeated] : repeats_)
    if (argument == key) return "duplicate key `" + repeated + "`";
  return {};
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
         std::string(reason);
}

ArgResult<std::string> arg_string(const Args& a, std::string_view key) { return required(a, key, read_text); }
ArgResult<std::optional<std::string>> arg_opt_string(const Args& a, std::string_view key) {
  return optional(a, key, read_text);
}
ArgResult<bool> arg_bool(const Args& a, std::string_view key) { return required(a, key, read_flag); }
ArgResult<std::optional<bool>> arg_opt_bool(const Args& a, std::string_view key) {
  return optional(a, key, read_flag);
}
ArgResult<std::vector<std::string>> arg_string_list(const Args& a, std::string_view key) {
  return required(a, key, read_text_list);
}
ArgResult<std::optional<std::vector<std::string>>> arg_opt_string_list(const Args& a, std::string_view key) {
  return optional(a, key, read_text_list);
}
ArgResult<std::uint32_t> arg_u32(const Args& a, std::string_view key) { return required(a, key, read_u32); }
ArgResult<std::optional<std::uint32_t>> arg_opt_u32(const Args& a, std::string_view key) {
  return optional(a, key, read_u32);
}
ArgResult<std::uint64_t> arg_u64(const Args& a, std::string_view key) { return required(a, key, read_u64); }
ArgResult<std::optional<std::uint64_t>> arg_opt_u64(const Args& a, std::string_view key) {
  return optional(a, key, read_u64);
}

Result<Json, std::string> read_record(const Json& value, const RecordShape& shape) {
  auto read_field = [](const Json& v, FieldType type) -> Result<Json, std::string> {
    switch (type) {
      case FieldType::text: {
        auto r = read_text(v);
        if (!r) return err(r.error());
        return Json(*r);
      }
      case FieldType::flag: {
        auto r = read_flag(v);
        if (!r) return err(r.error());
        return Json(*r);
      }
      case FieldType::text_list: {
        auto r = read_text_list(v);
        if (!r) return err(r.error());
        return Json(*r);
      }
    }
    // Reached only by a FieldType value outside the three listed.
    return err(std::string("unknown field type"));
  };

  Json out = Json::object();
  const std::size_t n = shape.fields.size();
  // In the array form, fields are matched by position. With two fields and three elements the
  // reason is "invalid length 3, expected struct Whitelist with 2 elements"; the plural "s" is
  // dropped when n is 1.
  if (value.is_array()) {
    auto wrong_length = [&] {
      return "invalid length " + std::to_string(value.size()) + ", expected " + std::string(shape.name) +
             " with " + std::to_string(n) + " element" + (n == 1 ? "" : "s");
    };
    if (value.size() != n) return err(wrong_length());
    for (std::size_t i = 0; i < n; ++i) {
      auto f = read_field(value[i], shape.fields[i].type);
      if (!f) return err(f.error());
      // The output is keyed by the shape's names in shape order, whichever form came in.
      out[std::string(shape.fields[i].key)] = std::move(*f);
    }
    return out;
  }
  if (!value.is_object()) return err(invalid_type(value, shape.name));
  // Only the shape's keys are looked up, so extra keys are ignored. The first field that is
  // missing or mistyped ends the read.
  for (const RecordField& field : shape.fields) {
    auto it = value.find(field.key);
    if (it == value.end()) return err("missing field `" + std::string(field.key) + "`");
    auto f = read_field(*it, field.type);
    if (!f) return err(f.error());
    out[std::string(field.key)] = std::move(*f);
  }
  return out;
}

ArgResult<const Json*> arg_value(const Args& a, std::string_view key) {
  // The pointer refers into args.value(), so it stays valid only while that Args lives.
  return required(a, key, [](const Json& v) -> Result<const Json*, std::string> { return &v; });
}

ArgResult<Json> arg_record(const Args& a, std::string_view key, const RecordShape& shape) {
  // shape is captured by reference; required calls the lambda before returning, so the reference
  // is still live.
  return required(a, key, [&](const Json& v) { return read_record(v, shape); });
}

}  // namespace nimbra::host
