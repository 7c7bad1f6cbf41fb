#include "engine/analysis/installer_kind.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

// One central-directory record: signature, 42 bytes of fields with the name length at
// offset 28, then the name (no extra field, no comment).
std::string central_record(std::string_view name) {
  std::string rec = "PK\x01\x02";
  rec.resize(46, '\0');
  rec[28] = static_cast<char>(name.size() & 0xFF);
  rec[29] = static_cast<char>(name.size() >> 8);
  rec += name;
  return rec;
}

TEST(InstallerKind, ExtensionsAreComparedLowerCased) {
  struct Case {
    const char* name;
    bool installer;
  };
  for (auto c : {Case{"Setup.DMG", true}, {"a.pkg", true}, {"a.mpkg", true}, {"Xcode_15.xip", true},
                 {"a.dmg.zip", false}, {"a.app", false}, {"dmg", false}, {".dmg", false}, {"a.dmgx", false}})
    EXPECT_EQ(has_installer_extension(c.name), c.installer) << c.name;
}

TEST(InstallerKind, TailScanFindsApplicationsPackagesAndImagesOnly) {
  struct Case {
    std::string tail;
    bool installer;
    const char* why;
  };
  const std::string app = central_record("Foo.app/Contents/Info.plist");
  const Case cases[] = {
      {app, true, "an application bundle"},
      {central_record("Tool.PKG"), true, "a package, any case"},
      {central_record("disk.dmg"), true, "a disk image"},
      {central_record("x/y.mpkg"), true, "a meta package"},
      {central_record("photos/a.jpg") + central_record("photos/b.jpg"), false, "photos"},
      {central_record("Foo.app"), false, "\"Foo.app\" without the slash"},
      {central_record("Foo.app.txt"), false, "only the end counts"},
      {"garbage" + central_record("a.jpg") + central_record("b/Foo.app/x"), true, "a later record"},
      {app.substr(0, app.size() - 1), false, "the name runs past the end"},
      {app.substr(0, 45), false, "less than a record"},
      {"", false, "nothing"},
      // The scan goes on after the name: extra fields and comments are scanned like any byte.
      {central_record("a.jpg") + "comment" + central_record("Foo.app/x"), true, "after a comment"},
      // A name length that covers the next record makes the scan jump over it.
      {[] {
         const std::string inner = central_record("y.dmg");
         std::string r = central_record("a.jpg");
         r[28] = static_cast<char>(5 + inner.size() + 1);
         return r + inner + "z";
       }(),
       false, "a record inside another's name"},
      {std::string("PK\x01\x02", 4) + std::string(24, '\0') + "\xff\xff" + std::string(16, '\0'), false,
       "a huge name length"},
  };
  for (const auto& c : cases) EXPECT_EQ(zip_tail_names_installer(c.tail), c.installer) << c.why;
}

class InstallerFiles : public ::testing::Test {
 protected:
  bool test(const std::string& name, bool is_folder = false) {
    const std::string path = dir_ / name;
    return is_installer(AT_FDCWD, path.c_str(), name, is_folder);
  }
  testing::TempDir dir_;
};

TEST_F(InstallerFiles, AZipCountsByTheRecordsOfItsLastQuarterMebibyte) {
  testing::write_file(dir_ / "app.zip", std::string(1000, 'x') + central_record("Foo.app/Contents/Info.plist"));
  testing::write_file(dir_ / "photos.ZIP", central_record("a.jpg"));
  // The application's record lies more than 256 KiB before the end: not seen.
  testing::write_file(dir_ / "big.zip", central_record("Foo.app/Contents/Info.plist") + std::string(kZipTailBytes, 'x'));
  // ... and one whose record starts exactly at the tail's first byte is.
  testing::write_file(dir_ / "edge.zip", std::string(10, 'x') + central_record("Foo.app/x") +
                                             std::string(kZipTailBytes - central_record("Foo.app/x").size(), 'y'));
  EXPECT_TRUE(test("app.zip"));
  EXPECT_FALSE(test("photos.ZIP"));
  EXPECT_FALSE(test("big.zip"));
  EXPECT_TRUE(test("edge.zip"));
  EXPECT_FALSE(test("missing.zip"));
}

TEST_F(InstallerFiles, FoldersCountByExtensionOnlyAndPipesAreNeverOpened) {
  testing::make_dirs(dir_ / "Foo.pkg");
  testing::make_dirs(dir_ / "Foo.zip");
  testing::make_dirs(dir_ / "Foo.app");
  EXPECT_TRUE(test("Foo.pkg", true));
  EXPECT_FALSE(test("Foo.zip", true));
  EXPECT_FALSE(test("Foo.app", true));
  // A named pipe called "x.zip" with no writer: opening it for reading must not wait.
  ASSERT_EQ(::mkfifo((dir_ / "x.zip").c_str(), 0644), 0);
  EXPECT_FALSE(test("x.zip"));
}

TEST_F(InstallerFiles, ALinkedZipIsNotFollowed) {
  testing::write_file(dir_ / "real.zip", central_record("Foo.app/x"));
  ASSERT_EQ(::symlink((dir_ / "real.zip").c_str(), (dir_ / "link.zip").c_str()), 0);
  EXPECT_TRUE(test("real.zip"));
  EXPECT_FALSE(test("link.zip"));
}

}  // namespace
}  // namespace nimbra
