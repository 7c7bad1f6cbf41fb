#include "engine/core/json.h"

#include <set>
#include <vector>

namespace nimbra {

Result<Json, std::string> parse_json(std::string_view text, const DuplicateKeyRule& rule) {
  struct Open {
    std::vector<std::string> where;  // path of this container from the root
    bool object = false;
    std::string last_key;
    std::set<std::string> keys;
  };
  std::vector<Open> open;
  std::string duplicate;
  auto enter = [&](bool object) {
    Open next{{}, object, {}, {}};
    if (!open.empty()) {
      next.where = open.back().where;
      next.where.push_back(open.back().object ? open.back().last_key : "[]");
    }
    open.push_back(std::move(next));
  };
  auto callback = [&](int /*depth*/, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        enter(true);
        break;
      case Json::parse_event_t::array_start:
        enter(false);
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!open.empty()) open.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!open.empty()) {
          Open& o = open.back();
          o.last_key = parsed.get<std::string>();
          if (!o.keys.insert(o.last_key).second && duplicate.empty() && rule(o.where, o.last_key))
            duplicate = o.last_key;
        }
        break;
      default:
        break;
    }
    return true;
  };
  try {
    Json doc = Json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true);
    if (!duplicate.empty()) return err("duplicate key `" + duplicate + "`");
    return doc;
  } catch (const Json::exception& e) {
    return err(std::string(e.what()));
  }
}

// The strict reader: a repeated key is refused wherever it stands.
Result<Json, std::string> parse_json(std::string_view text) {
  return parse_json(text, [](const std::vector<std::string>&, const std::string&) { return true; });
}

std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_pretty_json(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

bool json_is_u64(const Json& value) { return value.is_number_unsigned(); }

}  // namespace nimbra
