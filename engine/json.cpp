#include "engine/json.h"

#include <set>
#include <vector>

namespace nimbra {

Result<Json, std::string> parse_json(std::string_view text) {
  // The parser callback sees every key; a stack of key sets, one per open object,
  // finds a repeated key in the object being read.
  std::vector<std::set<std::string>> open_objects;
  std::string duplicate;
  auto callback = [&](int /*depth*/, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second &&
            duplicate.empty())
          duplicate = parsed.get<std::string>();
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

std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_pretty_json(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

bool json_is_u64(const Json& value) { return value.is_number_unsigned(); }

}  // namespace nimbra
