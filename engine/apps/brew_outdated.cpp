/*
 * Reads the JSON list of outdated casks into Cask values, stopping at the first error and
 * returning its message. parse_json is given known_key, so repeated keys are refused only at the
 * top-level "casks" key and at the three cask fields. record_fields then maps a record, written as
 * an object or as an array in field order, to pointers to its field values. read_cask checks the
 * type of each value. The returned pointers point into the parsed document, so they are only valid
 * while that document lives.
 */
#include "engine/apps/brew_outdated.h"

#include <array>
#include <optional>

#include "engine/core/json.h"

namespace nimbra {
namespace {

using Fields = std::vector<const Json*>;

// The values of a record's fields, from an object (unknown keys ignored) or from an array
// holding exactly the fields in order.
Result<Fields, std::string> record_fields(const Json& value, const std::vector<std::string>& names,
                                          std::string_view record) {
  Fields fields;
  if (value.is_array()) {
    // An array record is taken by position and must match the count exactly: ["x", [], "2"] is a
    // Cask named "x" with no installed versions and current version "2".
    if (value.size() != names.size())
      return err("invalid length " + std::to_string(value.size()) + " for " + std::string(record));
    for (const auto& item : value) fields.push_back(&item);
    return fields;
  }
  if (!value.is_object()) return err("invalid type: expected " + std::string(record));
  // Names are looked up in order, so the first one missing gives the error; extra keys are never
  // examined.
  for (const auto& name : names) {
    const auto it = value.find(name);
    if (it == value.end()) return err("missing field `" + name + "`");
    fields.push_back(&*it);
  }
  return fields;
}

Result<std::string, std::string> text_field(const Json& value, std::string_view name) {
  // Numbers are not turned into text: a version written as 2 instead of "2" fails.
  if (!value.is_string()) return err("invalid type for `" + std::string(name) + "`: expected a string");
  return value.get<std::string>();
}

Result<Cask, std::string> read_cask(const Json& value) {
  auto fields = record_fields(value, {"name", "installed_versions", "current_version"}, "struct Cask");
  if (!fields) return err(fields.error());
  Cask cask;
  auto name = text_field(*(*fields)[0], "name");
  if (!name) return err(name.error());
  cask.name = std::move(*name);
  const Json& installed = *(*fields)[1];
  // An empty installed_versions array is accepted.
  if (!installed.is_array()) return err("invalid type for `installed_versions`: expected a sequence");
  for (const auto& v : installed) {
    // An element's error names the field, not the element's index.
    auto text = text_field(v, "installed_versions");
    if (!text) return err(text.error());
    cask.installed_versions.push_back(std::move(*text));
  }
  auto current = text_field(*(*fields)[2], "current_version");
  if (!current) return err(current.error());
  cask.current_version = std::move(*current);
  return cask;
}

// Only the known fields are refused when repeated; elsewhere the last value stands.
bool known_key(const std::vector<std::string>& where, const std::string& key) {
  if (where.empty()) return key == "casks";
  // `where` holds the keys and "[]" array markers leading to the object. A first "[]" covers the
  // top record written as an array, whose first item is the casks list:
  // [[{"name":"a","name":"b",...}]] is refused just like the object form.
  if (where.size() == 2 && (where[0] == "casks" || where[0] == "[]") && where[1] == "[]")
    return key == "name" || key == "installed_versions" || key == "current_version";
  return false;
}

}  // namespace

Result<std::vector<Cask>, std::string> parse_brew_outdated(std::string_view json) {
  auto doc = parse_json(json, known_key);
  if (!doc) return err(doc.error());
  auto fields = record_fields(*doc, {"casks"}, "struct Out");
  if (!fields) return err(fields.error());
  const Json& casks = *(*fields)[0];
  // A top record written as the array [[...]] arrives here too, through record_fields.
  if (!casks.is_array()) return err("invalid type for `casks`: expected a sequence");
  std::vector<Cask> out;
  for (const auto& value : casks) {
    auto cask = read_cask(value);
    // One bad cask fails the whole list; nothing partial is returned.
    if (!cask) return err(cask.error());
    out.push_back(std::move(*cask));
  }
  return out;
}

}  // namespace nimbra
