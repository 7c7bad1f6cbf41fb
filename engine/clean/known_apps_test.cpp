/*
 * Pins the table's size and its rows rated other than safe, then drives each lookup and string
 * helper through tables of cases. The cases cover case folding, the dotted-name extension, the
 * empty name, the split between cache and support names, and the first-row rule. Every check
 * prints its input when it fails.
 */
#include "engine/clean/known_apps.h"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

// Keys are gathered in table order, so reordering the rows breaks this comparison even when the
// same rows stay not safe.
TEST(KnownApps, TableHasSixtyThreeRowsAndFourNotSafe) {
  EXPECT_EQ(known_apps().size(), 63u);
  std::vector<std::string> not_safe;
  for (const auto& row : known_apps())
    if (row.safety != Safety::Safe) not_safe.emplace_back(row.key);
  EXPECT_EQ(not_safe, (std::vector<std::string>{"cursor", "playwright", "playwright_mcp", "spotify"}));
}

TEST(KnownApps, FolderLookup) {
  struct Case {
    const char* name;
    const char* key;  // nullptr: no row
  };
  // The cases include a dotted name extended in mixed case, a near miss with no dot after the
  // folder, a dotless word with a suffix, and a support-only name.
  const Case cases[] = {
      {"Google", "chrome"},
      {"com.google.Chrome", "chrome"},
      {"COM.GOOGLE.CHROME.sub", "chrome"},
      {"com.google.Chromium", nullptr},
      {"google", "chrome"},
      {"Google.sub", nullptr},  // a name without a dot matches only itself
      {"Cursor", "cursor"},
      {"cursor-compile-cache", "cursor_compile"},
      {"Trae", "trae"},
      {"com.apple.python", "python_bytecode"},
      {"ms-playwright-mcp", "playwright_mcp"},
      {"pypoetry", "pip"},
      {"nimbra-pro", "nimbra"},
      {"Slack", nullptr},  // a support folder name, not a cache folder name
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const KnownApp* row = known_app_by_folder(c.name);
    // A null key means the lookup must find no row.
    if (!c.key) {
      EXPECT_EQ(row, nullptr) << c.name;
      continue;
    }
    // ASSERT_NE returns from the whole test, so once one case finds no row, the later cases do not
    // run.
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(row->key, c.key) << c.name;
  }
}

TEST(KnownApps, SupportNameAndLabelLookups) {
  EXPECT_EQ(known_app_by_support_name("code")->key, "vscode");
  EXPECT_EQ(known_app_by_support_name("Discord")->key, "discord");
  EXPECT_EQ(known_app_by_support_name("G HUB")->key, "logi_ghub");
  EXPECT_EQ(known_app_by_support_name("Google"), nullptr);
  EXPECT_EQ(known_app_by_label("visual studio code")->key, "vscode");
  // Two rows share this label, and the earlier one must be returned.
  EXPECT_EQ(known_app_by_label("Cursor")->key, "cursor");  // first row with that label
  EXPECT_EQ(known_app_by_label("Notion"), nullptr);
}

TEST(KnownApps, BundleIdLikeNames) {
  struct Case {
    const char* name;
    bool like;
  };
  // These cases cover one dot, two dots with an unlisted first label, an upper-case first label
  // and a plain word.
  const Case cases[] = {{"net.whatsapp.WhatsApp", true}, {"com.example", false},   {"foo.bar.baz", false},
                        {"COM.google.Chrome", true},     {"company.thebrowser.Browser", true},
                        {"info.a.b", true},              {"Google", false}};
  for (const auto& c : cases) EXPECT_EQ(is_bundle_id_like(c.name), c.like) << c.name;
}

TEST(KnownApps, UpdaterFoldersAndTheirBaseNames) {
  struct Case {
    const char* name;
    bool updater;
    const char* base;
  };
  // Detection ignores case while the suffix cut does not, "electron" is trimmed only when text
  // stays before it, and a bare "updater" leaves an empty base.
  const Case cases[] = {
      {"com.todesktop.230313mzl4w4u92.ShipIt", true, "com.todesktop.230313mzl4w4u92"},
      {"com.tinyspeck.slackmacgap.ShipIt", true, "com.tinyspeck.slackmacgap"},
      {"@figma-desktop-updater", true, "figma-desktop"},
      {"notion-updater", true, "notion"},
      {"obsidian-electron-updater", true, "obsidian"},
      {"myapp.update", true, "myapp"},
      {"Squirrel", true, "Squirrel"},
      {"SquirrelTemp", false, "SquirrelTemp"},
      {"com.app.UPDATER", true, "com.app.UPDATER"},  // suffixes are case-sensitive
      {"electron-updater", true, "electron"},         // not longer than 8 characters after the cut
      {"updater", true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_updater_folder_name(c.name), c.updater) << c.name;
    EXPECT_EQ(updater_base_name(c.name), c.base) << c.name;
  }
}

}  // namespace
}  // namespace nimbra
