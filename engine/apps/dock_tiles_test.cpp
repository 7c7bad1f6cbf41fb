/*
 * Tests the Dock preference helpers. It covers turning file URLs into paths, removing one
 * application's tiles from a parsed copy of the Dock preferences, refusing text that is not a
 * dictionary, writing the temporary plist under TMPDIR, and the early exits of
 * remove_app_from_dock. The plist text is built by tile and prefs_xml, and the runs of external
 * tools are recorded by the testing helpers so the calls can be checked.
 */
#include "engine/apps/dock_tiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/testing/fixture.h"
#include "engine/core/property_list_fixtures.h"

namespace nimbra {
namespace {

namespace fs = std::filesystem;

// One Dock tile whose URL sits under tile-data, file-data, _CFURLString, the nesting that
// remove_dock_tiles is tested against.
std::string tile(const std::string& url) {
  return "<dict><key>tile-data</key><dict><key>file-data</key><dict><key>_CFURLString</key><string>" + url +
         "</string></dict><key>file-label</key><string>x</string></dict></dict>";
}

// A full preferences document with a non-tile key (autohide) kept as a marker; `recent` is pasted
// in raw, so a test can give recent-apps a value that is not an array.
std::string prefs_xml(const std::string& persistent, const std::string& recent) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>autohide</key><true/><key>persistent-apps</key><array>)" +
         persistent + "</array><key>recent-apps</key>" + recent + "</dict></plist>";
}

TEST(DockTiles, FileUrlTexts) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> table = {
      {"file:///Applications/Foo.app/", "/Applications/Foo.app/"},
      {"file:///Applications/Foo%20Bar.app", "/Applications/Foo Bar.app"},
      {"file:///Applications/Caf%C3%A9.app/", "/Applications/Café.app/"},
      {"file:///Applications/Foo.app%2", "/Applications/Foo.app%2"},  // too short to escape: copied
      {"file:///Applications/Foo%", "/Applications/Foo%"},
      {"file:///Applications/Foo%zz.app", std::nullopt},
      {"file:///Applications/Foo%FF.app", std::nullopt},  // no UTF-8
      {"http:///Applications/Foo.app", std::nullopt},
      {"/Applications/Foo.app", std::nullopt},
  };
  for (const auto& [url, want] : table) EXPECT_EQ(file_url_path(url), want) << url;
}

TEST(DockTiles, RemovesTheApplicationsTilesFromBothListsKeepingTheRest) {
  const std::string persistent = tile("file:///Applications/Foo%20Bar.app/") + tile("file:///Applications/Other.app/") +
                                 tile("file:///Applications/Foo%20Bar.app") + tile("file:///Applications/Foo%20Bar.app%2") +
                                 "<dict><key>tile-data</key><string>odd</string></dict>" + tile("file:///Applications/Foo%zz");
  // Three matching tiles in all: two in persistent-apps, with and without the trailing slash, and
  // one in recent-apps.
  auto prefs = parse_dock_prefs(prefs_xml(persistent, "<array>" + tile("file:///Applications/Foo%20Bar.app/") + "</array>"));
  ASSERT_TRUE(prefs);
  auto copy = prefs->copy();
  // The "Foo%20Bar.app" tile without a slash is among the 3, so the trailing slash does not matter
  // to the match; "Foo%20Bar.app%2" decodes to a different path and stays.
  EXPECT_EQ(remove_dock_tiles(copy, "/Applications/Foo Bar.app/"), 3u);
  // 0 because every tile the first call matched is already gone, whichever way the slash is
  // written.
  EXPECT_EQ(remove_dock_tiles(copy, "/Applications/Foo Bar.app"), 0u);
  const std::string xml = copy.to_xml();
  EXPECT_EQ(xml.find("Foo%20Bar.app/"), std::string::npos);
  for (const char* kept : {"Other.app/", "Foo%20Bar.app%2", "odd", "Foo%zz", "<key>autohide</key>"})
    EXPECT_NE(xml.find(kept), std::string::npos) << kept;
  // The tiles left behind keep their relative order.
  EXPECT_LT(xml.find("Other.app/"), xml.find("Foo%20Bar.app%2"));  // order kept
  // The written XML is indented with tabs.
  EXPECT_NE(xml.find("\n\t<key>"), std::string::npos);                // tab-indented
  // The original is untouched by changes to its copy.
  EXPECT_EQ(remove_dock_tiles(*prefs, "/Applications/Foo Bar.app"), 3u);
}

TEST(DockTiles, OnlyADictionaryIsRead) {
  // Empty text, non-XML, a root that is an array, and an unclosed dictionary are each refused.
  for (const char* text : {"", "not xml", "<plist version=\"1.0\"><array/></plist>", "<plist><dict><key>a</key>"})
    EXPECT_FALSE(parse_dock_prefs(text)) << text;
  // Nesting that only quotes hide, as an exported domain could hold it: refused, not followed.
  EXPECT_FALSE(parse_dock_prefs(testing::quoted_attribute_xml_plist(60000)));
  // recent-apps holds a string rather than an array here; removal skips it and reports 0.
  auto prefs = parse_dock_prefs(prefs_xml("", "<string>none</string>"));
  ASSERT_TRUE(prefs);
  EXPECT_EQ(remove_dock_tiles(*prefs, "/Applications/Foo.app"), 0u);
}

// The predictable pid-based name is planted as a symlink, and two writes must both dodge it.
TEST(DockTiles, TheTemporaryFileIsPrivateAndNeverAPredictableName) {
  testing::TempDir tmp;
  // TMPDIR is saved so it can be restored; the restore comes before the ASSERTs so a failed assert
  // cannot leave it pointing at the removed directory.
  const char* saved = std::getenv("TMPDIR");
  const std::string saved_text = saved ? saved : "";
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  // A link planted at the name a process id alone would give must not be written through.
  const std::string planted = tmp / ("nimbra-dock-" + std::to_string(::getpid()) + ".plist");
  // The link target does not exist, so any write through the link would create "victim".
  fs::create_symlink(tmp / "victim", planted);
  auto first = write_dock_temp_file("<plist/>");
  auto second = write_dock_temp_file("<plist/>");
  if (saved) ::setenv("TMPDIR", saved_text.c_str(), 1);
  else ::unsetenv("TMPDIR");
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  // Two writes in the same process get different names.
  EXPECT_NE(*first, *second);
  EXPECT_FALSE(fs::exists(tmp / "victim"));
  for (const auto& path : {*first, *second}) {
    EXPECT_TRUE(fs::path(path).filename().string().starts_with("nimbra-dock-")) << path;
    EXPECT_TRUE(path.ends_with(".plist")) << path;
    struct stat st{};
    // lstat does not follow links, so a planted symlink would fail S_ISREG.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Only the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(testing::read_file(path), "<plist/>");
  }
}

// Preferences that cannot be read are an error that names defaults (the tile may well be
// there); preferences without a tile of the application are nothing to do.
TEST(DockTiles, NothingToRemoveRunsNoImport) {
  // Records the calls made to the named tools and answers them with the output and exit code that
  // add sets.
  testing::StandInTools tools;
  struct Case {
    const char* name;
    std::string export_out;
    int code;
    std::optional<std::string> error;
  };
  // An export that fails or returns unreadable text is an error; readable preferences with no tile
  // of the app are a quiet no-op.
  const std::vector<Case> cases = {
      {"export fails", "", 1, "Dock: defaults export: falhou sem explicação"},
      {"no dictionary", "garbage", 0, "Dock: defaults export: resposta ilegível"},
      {"no tile of the app", prefs_xml(tile("file:///Applications/Other.app/"), "<array/>"), 0, std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case replaces the reply of defaults before the next run.
    tools.add("/usr/bin/defaults", c.export_out, c.code);
    DockRemoval done = remove_app_from_dock("/Applications/Foo.app");
    EXPECT_FALSE(done.removed) << c.name;
    EXPECT_EQ(done.error, c.error) << c.name;
    if (c.error) { EXPECT_EQ(done.reason, (FailureReason{ReasonKind::tool_failed, "defaults"})) << c.name; }
  }
  // Every run made only the export call, with its arguments joined by tabs; no other defaults call
  // was made.
  for (const auto& line : tools.calls("/usr/bin/defaults")) EXPECT_EQ(line, "export\tcom.apple.dock\t-\t");
  // pgrep was never run in any case, so nothing went past the export.
  EXPECT_EQ(tools.calls("/usr/bin/pgrep"), std::vector<std::string>{});
}

}  // namespace
}  // namespace nimbra
