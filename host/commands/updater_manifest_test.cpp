/*
 * Tests read_manifest against manifests built as text, with the running version fixed at "0.2.2"
 * and the target at linux-x86_64. They cover the fields of an offered release and the answer JSON
 * made from it, the cases that offer nothing, the absent and null optional fields, and each
 * refusal with the start of its message. The last two tests check the date and address scanners
 * directly with accepted and refused samples.
 */
#include "host/commands/updater_manifest.h"

#include <gtest/gtest.h>

namespace nimbra::host {
namespace {

constexpr const char* kTarget = "linux-x86_64";

std::string manifest(const std::string& version, const std::string& extra = "",
                     const std::string& entry = R"({"url":"https://u.example/a.tar.gz","signature":"c2ln"})") {
  return R"({"version":")" + version + R"(",)" + extra + R"("platforms":{"darwin-aarch64":{"url":"https://u.example/m.tar.gz","signature":"x"},"linux-x86_64":)" +
         entry + "}}";
}

TEST(UpdaterManifest, OffersOnlyANewerRelease) {
  auto newer = read_manifest(manifest("0.3.0", R"("notes":"Fixes\nand more","pub_date":"2026-12-01T10:00:00Z",)"),
                             "0.2.2", kTarget);
  ASSERT_TRUE(newer) << newer.error();
  ASSERT_TRUE(*newer);
  const Release& r = **newer;
  EXPECT_EQ(r.version, "0.3.0");
  EXPECT_EQ(r.current_version, "0.2.2");
  EXPECT_EQ(r.notes, "Fixes\nand more");
  EXPECT_EQ(r.date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(r.url, "https://u.example/a.tar.gz");
  EXPECT_EQ(r.signature, "c2ln");
  // The expected text pins the key order that update_info_json sets, and shows the "\n" in the
  // notes escaped again on the way out.
  EXPECT_EQ(to_json_text(update_info_json(r)),
            R"({"version":"0.3.0","current_version":"0.2.2","notes":"Fixes\nand more","date":"2026-12-01T10:00:00Z"})");

  // A pre-release of the running version counts as older than it, so it offers nothing, just like
  // the same version or an earlier one.
  for (const char* same_or_older : {"0.2.2", "0.2.1", "0.2.2-rc.1"}) {
    auto none = read_manifest(manifest(same_or_older), "0.2.2", kTarget);
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(*none) << same_or_older;
  }
  // An older release needs no entry for this system.
  auto older = read_manifest(R"({"version":"0.1.0","platforms":{}})", "0.2.2", kTarget);
  ASSERT_TRUE(older);
  EXPECT_FALSE(*older);
}

TEST(UpdaterManifest, NotesAndDateMayBeMissing) {
  // An absent field, an explicit null and notes that are only white space all come out as null in
  // the answer.
  for (const char* extra : {"", R"("notes":null,"pub_date":null,)", R"("notes":"  \n\t ",)"}) {
    auto r = read_manifest(manifest("1.0.0", extra), "0.2.2", kTarget);
    ASSERT_TRUE(r && *r) << extra;
    EXPECT_EQ(to_json_text(update_info_json(**r)),
              R"({"version":"1.0.0","current_version":"0.2.2","notes":null,"date":null})");
  }
}

TEST(UpdaterManifest, RefusesBrokenManifests) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"not json", "the update manifest is not valid JSON"},
      {"[]", "the update manifest is not a JSON object"},
      {R"({"platforms":{}})", "the update manifest has no version"},
      {R"({"version":3,"platforms":{}})", "the update manifest has no version"},
      {R"({"version":"1.0.0"})", "the update manifest has no platforms"},
      {R"({"version":"v1.0.0","platforms":{}})", "invalid version in the update manifest: v1.0.0"},
      {manifest("1.0.0", R"("notes":["a"],)"), "the update manifest's notes are not text"},
      {manifest("1.0.0", R"("pub_date":"yesterday",)"), "the update manifest's pub_date is not an RFC 3339 date"},
      {R"({"version":"1.0.0","platforms":{"darwin-aarch64":{"url":"https://a/b","signature":"x"}}})",
       "the update manifest has no entry for this system (linux-x86_64)"},
      {manifest("1.0.0", "", R"("https://a/b")"), "the update manifest's entry for linux-x86_64 is not an object"},
      {manifest("1.0.0", "", R"({"signature":"x"})"), "the update manifest's entry for linux-x86_64 has no url"},
      {manifest("1.0.0", "", R"({"url":"https://a/b"})"), "the update manifest's entry for linux-x86_64 has no signature"},
      {manifest("1.0.0", "", R"({"url":"http://u.example/a.tar.gz","signature":"x"})"),
       "the update's download address is not HTTPS: http://u.example/a.tar.gz"},
      {manifest("1.0.0", "", R"({"url":"file:///tmp/a.tar.gz","signature":"x"})"),
       "the update's download address is not HTTPS: file:///tmp/a.tar.gz"},
      {R"({"version":"1.0.0","version":"9.0.0","platforms":{}})", "the update manifest is not valid JSON"},
  };
  for (const Case& c : cases) {
    auto r = read_manifest(c.text, "0.2.2", kTarget);
    ASSERT_FALSE(r) << c.text;
    // rfind(text, 0) == 0 tests that the error begins with the expected text, so details added
    // after it do not matter.
    EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << c.text << " gave " << r.error();
  }
}

// The accepted samples cover lower-case 't' and 'z', a fraction with an offset, a negative offset
// and a space as separator. Each refused sample breaks exactly one rule.
TEST(UpdaterManifest, Rfc3339Dates) {
  for (const char* good : {"2026-12-13T17:46:15Z", "2026-12-13t17:46:15z", "2026-12-13T17:46:15.123+02:00",
                           "2026-12-13T17:46:15-05:30", "2026-12-13 17:46:15Z"})
    EXPECT_TRUE(is_rfc3339(good)) << good;
  for (const char* bad : {"2026-12-13", "2026-12-13T17:46:15", "2026-13-13T17:46:15Z", "2026-12-13T24:00:00Z",
                          "2026-12-13T17:46:15+0200", "2026-12-13T17:46:15.Z", "2026-12-13T17:46:15Zjunk"})
    EXPECT_FALSE(is_rfc3339(bad)) << bad;
}

TEST(UpdaterManifest, HttpsAddresses) {
  EXPECT_TRUE(is_https_url("https://updates.example/a.tar.gz"));
  EXPECT_TRUE(is_https_url("HTTPS://127.0.0.1:8443/x"));
  for (const char* bad : {"http://updates.example/a", "https://", "https:///path", "ftp://x/y", "//x/y", ""})
    EXPECT_FALSE(is_https_url(bad)) << bad;
}

}  // namespace
}  // namespace nimbra::host
