// The user's whitelist: clean targets never offered, and home-relative paths excluded
// with everything below them. Kept in "whitelist.json"; scans and cleans get it as the
// `wl` argument and test each item with is_whitelisted.
//
//   auto wl = deserialize_whitelist(args["wl"]);        // object or [ids, paths]
//   if (is_whitelisted(*wl, target.id, "Library/Caches/x")) continue;
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/json.h"

namespace nimbra {

struct Whitelist {
  std::vector<std::string> excluded_target_ids;
  std::vector<std::string> excluded_rel_paths;
  bool operator==(const Whitelist&) const = default;
};

inline constexpr std::string_view kWhitelistFile = "whitelist.json";

// {excluded_target_ids, excluded_rel_paths}: to_json_text for answers, to_pretty_json for the file.
Json serialize_whitelist(const Whitelist& wl);
// Either form: an object with the two (optional) lists, other keys skipped, or an array of
// at most two lists. Anything else is refused with a reason.
Result<Whitelist, std::string> deserialize_whitelist(const Json& value);

// The text of "whitelist.json" read into the record, or why it cannot be.
Result<Whitelist, std::string> read_whitelist_text(std::string_view text);

// "<application-support folder>/whitelist.json", the folder created when missing.
CoreResult<std::string> whitelist_path();
// The stored whitelist; empty while no file exists.
CoreResult<Whitelist> get_whitelist();
CoreResult<void> set_whitelist(const Whitelist& wl);

// The target is listed, or the path lies at or below a listed path (component-wise).
bool is_whitelisted(const Whitelist& wl, std::string_view target_id, std::string_view rel_path);

}  // namespace nimbra
