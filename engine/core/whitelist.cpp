#include "engine/core/whitelist.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <cerrno>

#include "engine/core/app_data.h"
#include "engine/core/atomic_file.h"
#include "engine/core/paths.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

Result<std::vector<std::string>, std::string> text_list(const Json& value, std::string_view name) {
  if (!value.is_array()) return err("`" + std::string(name) + "` must be a list of texts");
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) return err("`" + std::string(name) + "` must be a list of texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// The reader's own words without the library's tag ("[json.exception.parse_error.101] "),
// after the file's path, so the user learns which file is damaged and where.
std::string unreadable_file_text(std::string_view path, std::string_view reason) {
  if (reason.starts_with("[json.exception.")) {
    if (auto close = reason.find("] "); close != std::string_view::npos) reason.remove_prefix(close + 2);
  }
  return std::string(path) + ": " + std::string(reason);
}

}  // namespace

Result<Whitelist, std::string> read_whitelist_text(std::string_view text) {
  // One of the record's own keys given twice is refused; other keys are skipped whatever they
  // hold, repeats included.
  auto doc = parse_json(text, [](const std::vector<std::string>& where, const std::string& key) {
    return where.empty() && (key == "excluded_target_ids" || key == "excluded_rel_paths");
  });
  if (!doc) return err(doc.error());
  return deserialize_whitelist(*doc);
}

Json serialize_whitelist(const Whitelist& wl) {
  Json out = Json::object();
  out["excluded_target_ids"] = wl.excluded_target_ids;
  out["excluded_rel_paths"] = wl.excluded_rel_paths;
  return out;
}

Result<Whitelist, std::string> deserialize_whitelist(const Json& value) {
  constexpr std::string_view kIds = "excluded_target_ids", kPaths = "excluded_rel_paths";
  Whitelist wl;
  if (value.is_object()) {
    if (auto it = value.find(kIds); it != value.end()) {
      auto ids = text_list(*it, kIds);
      if (!ids) return err(ids.error());
      wl.excluded_target_ids = std::move(*ids);
    }
    if (auto it = value.find(kPaths); it != value.end()) {
      auto paths = text_list(*it, kPaths);
      if (!paths) return err(paths.error());
      wl.excluded_rel_paths = std::move(*paths);
    }
    return wl;
  }
  if (value.is_array()) {
    if (value.size() > 2) return err(std::string("a whitelist list holds at most two lists"));
    if (value.size() >= 1) {
      auto ids = text_list(value[0], kIds);
      if (!ids) return err(ids.error());
      wl.excluded_target_ids = std::move(*ids);
    }
    if (value.size() == 2) {
      auto paths = text_list(value[1], kPaths);
      if (!paths) return err(paths.error());
      wl.excluded_rel_paths = std::move(*paths);
    }
    return wl;
  }
  return err(std::string("a whitelist is an object or a list of two lists"));
}

CoreResult<std::string> whitelist_path() {
  auto dir = app_data_dir();
  if (!dir) return err(dir.error());
  return join_path(*dir, kWhitelistFile);
}

CoreResult<Whitelist> get_whitelist() {
  auto path = whitelist_path();
  if (!path) return err(path.error());
  // Only a file that is not there means "no whitelist": a list we could not read (a link
  // loop, a link to a disk that is not connected, no permission) answered as empty would
  // offer exactly what the user protected.
  LockedFile file(*path);
  auto text = file.read();
  if (!text) return err(CoreError::io(*path + ": " + text.error().text));
  if (!*text) {
    struct stat st{};
    if (reads::lstat(path->c_str(), &st) == 0) return err(CoreError::io(*path + ": " + CoreError::os_error_text(ENOENT)));
    return Whitelist{};
  }
  if (!is_valid_utf8(**text)) return err(CoreError::io("stream did not contain valid UTF-8"));
  auto wl = read_whitelist_text(**text);
  if (!wl) return err(CoreError::io(unreadable_file_text(*path, wl.error())));
  return std::move(*wl);
}

CoreResult<void> set_whitelist(const Whitelist& wl) {
  auto path = whitelist_path();
  if (!path) return err(path.error());
  LockedFile file(*path);
  // What is there gets replaced; only a file we could not have read back is kept aside.
  auto current = file.read();
  if (!current || (*current && (!is_valid_utf8(**current) || !read_whitelist_text(**current))))
    file.mark_damaged();
  return file.write(to_pretty_json(serialize_whitelist(wl)));
}

bool is_whitelisted(const Whitelist& wl, std::string_view target_id, std::string_view rel_path) {
  for (const auto& id : wl.excluded_target_ids)
    if (id == target_id) return true;
  for (const auto& entry : wl.excluded_rel_paths)
    if (paths_equal(rel_path, entry) || path_is_inside(rel_path, entry)) return true;
  return false;
}

}  // namespace nimbra
