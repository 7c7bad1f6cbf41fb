// The built-in table of known applications: how a folder in ~/Library/Caches, Logs or
// Application Support is named, rated and tied to its application. Row order matters:
// every lookup answers the first matching row.
//
//   const KnownApp* row = known_app_by_folder("com.google.Chrome.sub");   // chrome
//   updater_base_name("com.todesktop.230313mzl4w4u92.ShipIt");            // "com.todesktop.230313mzl4w4u92"
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/clean/catalogue.h"

namespace nimbra {

enum class KnownAppCategory { Browser, Developer, Ai, Communication, Design, Media, System, Other };

struct KnownApp {
  std::string_view key;
  std::string_view label;
  std::vector<std::string_view> cache_folders;    // a dotted name also matches "<name>.<more>"
  std::vector<std::string_view> support_folders;  // folder names in Application Support
  std::string_view bundle_hint;                   // may be empty
  std::vector<std::string_view> app_path_fragments;
  KnownAppCategory category;
  Safety safety;
};

std::span<const KnownApp> known_apps();

const KnownApp* known_app_by_folder(std::string_view name);
const KnownApp* known_app_by_support_name(std::string_view name);
const KnownApp* known_app_by_label(std::string_view name);

bool is_bundle_id_like(std::string_view name);
bool is_updater_folder_name(std::string_view name);
std::string updater_base_name(std::string_view name);

std::string_view known_app_category_word(KnownAppCategory category);

}  // namespace nimbra
