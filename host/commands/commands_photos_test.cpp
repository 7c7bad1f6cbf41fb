/*
 * Runs the photo search and thumbnail commands through a Dispatcher on one generated JPEG in a
 * temporary home. It checks the exact search answer, the thumbnail's data-URL prefix, a refused
 * path and a mistyped argument.
 */
#include <gtest/gtest.h>

#include "base/testing/fixture.h"
#include "engine/analysis/photo_test_images.h"
#include "host/commands/test_call.h"

namespace nimbra::host {
namespace {

using testing::TempHome;

TEST(PhotoCommands, SearchAndThumbnailThroughTheDispatcher) {
  TempHome home;
  testing::make_dirs(home / "Pictures");
  testing::save_bytes(home / "Pictures/a.jpg", testing::jpeg_bytes(testing::wave_image(600, 400)));
  Dispatcher d({});

  // A null maxDistance counts as absent. A single photo can form no group, so "groups" is empty
  // while "scanned" counts it.
  CallResult found = call(d, "find_similar_photos", R"({"roots":["~/Pictures"],"maxDistance":null})");
  ASSERT_TRUE(found.ok) << found.json;
  EXPECT_EQ(found.json, R"({"groups":[],"scanned":1,"unreadable":0,"truncated":false,"not_read":[]})");

  CallResult thumb = call(d, "photo_thumbnail", to_json_text(Json{{"path", home / "Pictures/a.jpg"}, {"maxSide", 64}}));
  ASSERT_TRUE(thumb.ok) << thumb.json;
  // The answer is a JSON string, so the prefix check starts with its quote. Passing 0 to rfind
  // tests only the start.
  EXPECT_EQ(thumb.json.rfind("\"data:image/jpeg;base64,/9j/", 0), 0u) << thumb.json.substr(0, 40);

  // A path outside the temporary home, given with no maxSide, is refused with unsafe_path.
  CallResult refused = call(d, "photo_thumbnail", to_json_text(Json{{"path", "/tmp"}}));
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.json.find("unsafe_path"), std::string::npos) << refused.json;

  CallResult bad = call(d, "find_similar_photos", R"({"roots":"~"})");
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.json.find("invalid args `roots` for command `find_similar_photos`"), std::string::npos) << bad.json;
}

}  // namespace
}  // namespace nimbra::host
