/*
 * Tests the bundle reader and the installed-app index against temporary folders: Info.plist in XML
 * and binary form, the index over the system and home application folders, the longest-bundle-id
 * lookup, find_app_path and running_app_name. Bundles are written as bare Contents/Info.plist
 * files by the helpers below. AppIndexTest points ScopedSystemRoot at a temporary folder, so the
 * paths under `sys` stand where the system application folders are looked for, next to the
 * TempHome's own Applications.
 */
#include "engine/clean/app_index.h"

#include <gtest/gtest.h>
#include <plist/plist++.h>

#include <cstdlib>

#include "engine/core/paths.h"
#include "base/testing/fixture.h"

namespace nimbra {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

// Fixtures live below engine/clean/testdata, rooted at NIMBRA_SOURCE_DIR when it is set, else at
// the current directory.
std::string testdata(std::string_view rel) {
  const char* src = std::getenv("NIMBRA_SOURCE_DIR");
  return std::string(src ? src : ".") + "/engine/clean/testdata/" + std::string(rel);
}

// The id is pasted into the XML unescaped, so it must hold no character that XML treats specially.
std::string xml_plist(std::string_view bundle_id) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" +
         std::string(bundle_id) + "</string></dict></plist>\n";
}

// libplist's binary encoding, which begins "bplist00" as the first test checks; a CFBundleName
// sits beside the identifier.
std::string binary_plist(std::string_view bundle_id) {
  PList::Dictionary dict;
  dict.Set("CFBundleIdentifier", PList::String(std::string(bundle_id)));
  dict.Set("CFBundleName", PList::String("x"));
  auto bin = dict.ToBin();
  return std::string(bin.begin(), bin.end());
}

// The bundle gets only Contents/Info.plist with the given text; an empty text makes an empty file.
void make_app(const std::string& folder, std::string_view name, const std::string& plist) {
  write_file(folder + "/" + std::string(name) + "/Contents/Info.plist", plist);
}

// Broken.app is cut off mid-key, Array.app has an array at its top level and Missing.app has no
// file: none gives a dictionary. NoId.app does read as a dictionary, but its CFBundleIdentifier is
// an integer, so bundle_identifier gives nothing.
TEST(InfoPlist, ReadsXmlAndBinaryForms) {
  TempDir dir;
  write_file(dir / "Avast.app/Contents/Info.plist", read_file(testdata("info_plist/avast-security-14.9-built-app-xml.plist")));
  make_app(dir.path(), "Bin.app", binary_plist("com.example.Binary"));
  make_app(dir.path(), "Broken.app", "<plist><dict><key>CFBundle");
  make_app(dir.path(), "Array.app", "<plist version=\"1.0\"><array><string>a</string></array></plist>");
  write_file(dir / "NoId.app/Contents/Info.plist",
             "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><integer>3</integer></dict></plist>");
  EXPECT_EQ(bundle_identifier(dir / "Avast.app"), "com.avast.AAFM");
  ASSERT_TRUE(std::string_view(read_file(dir / "Bin.app/Contents/Info.plist")).starts_with("bplist00"));
  EXPECT_EQ(bundle_identifier(dir / "Bin.app"), "com.example.Binary");
  EXPECT_FALSE(read_bundle_info_plist(dir / "Broken.app"));
  EXPECT_FALSE(read_bundle_info_plist(dir / "Array.app"));
  EXPECT_FALSE(read_bundle_info_plist(dir / "Missing.app"));
  EXPECT_TRUE(read_bundle_info_plist(dir / "NoId.app"));
  EXPECT_FALSE(bundle_identifier(dir / "NoId.app"));
}

class AppIndexTest : public ::testing::Test {
 protected:
  TempHome home;
  TempDir sys;
  ScopedSystemRoot root{sys.path()};
  std::string apps = sys / "Applications";
  std::string user_apps = home / "Applications";
};

// Nine bundles are written and seven ids come back: NoPlist.app has an empty Info.plist and
// Upper.APP does not end in lowercase ".app". Sub/Nested.app is one plain folder down and still
// found. Byte order puts "com.apple.Terminal" before "com.apple.mail", since 'T' (0x54) sorts
// before 'm' (0x6d).
TEST_F(AppIndexTest, IndexesTheFiveFoldersSortedByIdThenPath) {
  make_app(apps, "Google Chrome.app", binary_plist("com.google.Chrome"));
  make_app(apps, "Dup.app", xml_plist("com.example.dup"));
  make_app(user_apps, "Dup.app", xml_plist("com.example.dup"));
  make_app(sys / "Applications/Utilities", "Terminal.app", xml_plist("com.apple.Terminal"));
  make_app(sys / "System/Applications", "Mail.app", xml_plist("com.apple.mail"));
  make_app(sys / "System/Applications/Utilities", "Console.app", xml_plist("com.apple.Console"));
  make_app(apps, "Upper.APP", xml_plist("com.example.upper"));
  make_app(apps, "NoPlist.app", "");
  make_app(apps + "/Sub", "Nested.app", xml_plist("com.example.nested"));  // in a suite's folder
  AppIndex index = installed_app_index(home.path());
  std::vector<std::string> ids;
  for (const auto& a : index) ids.push_back(a.bundle_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"com.apple.Console", "com.apple.Terminal", "com.apple.mail",
                                           "com.example.dup", "com.example.dup", "com.example.nested",
                                           "com.google.Chrome"}));
  // Equal ids keep path order, and the later one wins a lookup.
  EXPECT_LT(path_components(index[3].path), path_components(index[4].path));
  // Of the two Dup.app bundles, the lookup gives the one sorted second.
  EXPECT_EQ(find_installed_app_for_name("com.example.dup", index), index[4].path);
}

// "com.google.Chromium" does not continue "com.google.Chrome" after a dot, so it falls back to the
// shorter "com.google", and "com.googlex" matches neither. "COM.GOOGLE.CHROME" shows that case is
// ignored. The id "nodot" has no dot and never matches, not even the same name.
TEST_F(AppIndexTest, LongestBundleIdWins) {
  make_app(apps, "Chrome.app", xml_plist("com.google.Chrome"));
  make_app(apps, "Google.app", xml_plist("com.google"));
  make_app(apps, "Nodot.app", xml_plist("nodot"));
  AppIndex index = installed_app_index(home.path());
  struct Case {
    const char* name;
    const char* app;  // nullptr: none
  };
  const Case cases[] = {{"com.google.Chrome.Sparkle", "Chrome.app"},
                        {"COM.GOOGLE.CHROME", "Chrome.app"},
                        {"com.google.Chromium", "Google.app"},
                        {"com.google", "Google.app"},
                        {"com.googlex", nullptr},
                        {"nodot", nullptr},
                        {"nodot.sub", nullptr}};
  for (const auto& c : cases) {
    auto got = find_installed_app_for_name(c.name, index);
    if (!c.app) {
      EXPECT_FALSE(got) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(file_name(*got), c.app) << c.name;
  }
}

// VisualStudioCode.app carries an unrelated id, so only the "vscode" row can tie it to "Code". The
// ShipIt folders continue an installed id after a dot. "notion" finds Notion.app in the home
// folder, though it does not equal and does not continue its id "notion.id".
TEST_F(AppIndexTest, FindAppPathTriesHintThenIdThenName) {
  make_app(apps, "Google Chrome.app", xml_plist("com.google.Chrome"));
  make_app(apps, "Cursor.app", xml_plist("com.todesktop.230313mzl4w4u92"));
  make_app(apps, "VisualStudioCode.app", xml_plist("com.example.notvscode"));
  make_app(apps, "Example Editor.app", xml_plist("com.example.Editor"));
  make_app(user_apps, "Notion.app", xml_plist("notion.id"));
  AppIndex index = installed_app_index(home.path());
  struct Case {
    const char* folder;
    const char* row;  // known-app key, or nullptr
    const char* app;  // nullptr: none
  };
  const Case cases[] = {
      {"Google", "chrome", "Google Chrome.app"},
      {"com.todesktop.230313mzl4w4u92.ShipIt", nullptr, "Cursor.app"},
      {"Code", "vscode", "VisualStudioCode.app"},
      {"com.example.Editor", nullptr, "Example Editor.app"},
      {"com.example.Editor.ShipIt", nullptr, "Example Editor.app"},
      {"notion", nullptr, "Notion.app"},
      {"Unrelated", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // With no row key the row stays null, and find_app_path must do without the known-app table.
    const KnownApp* row = nullptr;
    for (const auto& r : known_apps())
      if (c.row && r.key == c.row) row = &r;
    auto got = find_app_path(c.folder, row, index);
    if (!c.app) {
      EXPECT_FALSE(got) << c.folder;
      continue;
    }
    ASSERT_TRUE(got) << c.folder;
    EXPECT_EQ(file_name(*got), c.app) << c.folder;
  }
  EXPECT_EQ(app_display_name(apps + "/Example Editor.app"), "Example Editor");
}

// Each process text is a program name, a NUL, then the full path; the s suffix keeps the embedded
// NUL in the string. "/Applications/Example" is a prefix of a running bundle's path but is no
// bundle itself, and gives nothing. An empty process list gives nothing even with a row.
TEST(RunningAppName, FragmentThenBundlePath) {
  using namespace std::string_literals;
  const KnownApp* chrome = known_app_by_folder("Google");
  std::vector<std::string> procs = {"Google Chrome\0/Applications/Google Chrome.app/Contents/MacOS/Google Chrome"s,
                                    "Editor\0/Applications/Example Editor.app/Contents/MacOS/Editor"s};
  EXPECT_EQ(running_app_name(chrome, std::nullopt, procs), "Google Chrome");
  EXPECT_EQ(running_app_name(nullptr, "/Applications/Example Editor.app", procs), "Example Editor");
  EXPECT_FALSE(running_app_name(nullptr, "/Applications/Example", procs));
  EXPECT_FALSE(running_app_name(chrome, std::nullopt, {}));
}

}  // namespace
}  // namespace nimbra
