/*
 * Exercises the similar photos search at each level: the walk's filters and limit on files in a
 * temporary folder, component path order, the hash bit-count rule, grouping on hand-built
 * HashedPhotos whose hashes are kBase with chosen bits flipped, and the thread count. The
 * SimilarPhotosSearch fixture then runs whole searches in a temporary home with generated images.
 * Those searches check the hash cache, the home and Library boundaries, and read failures injected
 * through a read hook. Fixture tests reach the cache file through app_data_dir.
 */
#include "engine/analysis/similar_photos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "base/testing/fixture.h"
#include "engine/analysis/photo_cache.h"
#include "engine/analysis/photo_test_images.h"
#include "engine/core/app_data.h"
#include "engine/core/paths.h"
#include "platform/file_reads.h"

namespace nimbra {
namespace {

using testing::make_dirs;
using testing::TempDir;
using testing::TempHome;

// Content is filler: the walk judges only names, kinds and lengths, so these files need not be
// images.
void write_sized(const std::string& path, std::size_t bytes) { testing::write_file(path, std::string(bytes, 'x')); }

std::vector<std::string> paths_of(const std::vector<PhotoRecord>& photos) {
  std::vector<std::string> out;
  // collect_photos appends in listing order, so paths are sorted before comparing.
  for (const auto& p : photos) out.push_back(p.path);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CollectPhotos, TakesPhotosAndSkipsWhatIsNotTheUsers) {
  TempDir dir;
  std::string root = dir / "root";
  // Passed as the library folder, so root/Library/Caches is skipped while root/Libraryish is not.
  std::string lib = root + "/Library";
  for (const char* d : {"/sub/deeper", "/Trip.app", "/x.photoslibrary", "/y.photolibrary", "/z.aplibrary",
                        "/node_modules", "/.hidden", "/Library/Caches", "/Libraryish"})
    make_dirs(root + d);
  struct File {
    const char* rel;
    std::size_t bytes;
  } files[] = {{"/a.jpg", 20'480},          {"/small.jpg", 20'479},         {"/IMG.JPG", 30'000},
               {"/.hidden.jpg", 30'000},    {"/notes.txt", 30'000},         {"/sub/deeper/b.webp", 20'480},
               {"/Trip.app/c.png", 30'000}, {"/x.photoslibrary/d.png", 30'000}, {"/y.photolibrary/e.png", 30'000},
               {"/z.aplibrary/f.png", 30'000}, {"/node_modules/g.png", 30'000}, {"/.hidden/h.png", 30'000},
               {"/Library/Caches/i.png", 30'000}, {"/Libraryish/j.gif", 30'000}, {"/noext", 30'000}};
  for (const auto& f : files) write_sized(root + f.rel, f.bytes);
  ASSERT_EQ(symlink((root + "/a.jpg").c_str(), (root + "/link.jpg").c_str()), 0);
  // Links to a photo and to a folder: neither is followed nor listed, or a.jpg and b.webp would
  // appear twice.
  ASSERT_EQ(symlink((root + "/sub").c_str(), (root + "/linked-folder").c_str()), 0);

  std::vector<PhotoRecord> photos;
  EXPECT_FALSE(collect_photos(root, lib, photos));
  // Kept: a.jpg at exactly 20,480 bytes, IMG.JPG with an upper-case extension, j.gif in a folder
  // whose name only begins with Library, and b.webp two levels down; the rest are hidden, too
  // small, not photos, inside skipped folders or links.
  EXPECT_EQ(paths_of(photos), (std::vector<std::string>{root + "/IMG.JPG", root + "/Libraryish/j.gif", root + "/a.jpg",
                                                         root + "/sub/deeper/b.webp"}));
  for (const auto& p : photos) {
    struct stat st{};
    ASSERT_EQ(lstat(p.path.c_str(), &st), 0);
    // Lengths and whole seconds of the modification time must match the files themselves.
    EXPECT_EQ(p.size, static_cast<std::uint64_t>(st.st_size));
    EXPECT_EQ(p.modified_secs, static_cast<std::uint64_t>(st.st_mtim.tv_sec));
  }
}

// The 20,000th photo ends the walk and reports it, even when it was the last one.
TEST(CollectPhotos, StopsAtTheLimit) {
  TempDir dir;
  write_sized(dir / "a.jpg", 20'480);
  write_sized(dir / "b.jpg", 20'480);
  // Prefilled with kPhotoWalkLimit - 1 empty records: whichever of a.jpg and b.jpg is listed first
  // fills the last place and the other is never added.
  std::vector<PhotoRecord> photos(kPhotoWalkLimit - 1);
  EXPECT_TRUE(collect_photos(dir.path(), dir / "Library", photos));
  EXPECT_EQ(photos.size(), kPhotoWalkLimit);
  EXPECT_TRUE(collect_photos(dir.path(), dir / "Library", photos));  // full before it starts
  EXPECT_EQ(photos.size(), kPhotoWalkLimit);

  std::vector<PhotoRecord> one_short(kPhotoWalkLimit - 2);
  // kPhotoWalkLimit - 2 plus the two photos lands exactly on the limit, which still reports true;
  // with three free places the walk ends short of it.
  EXPECT_TRUE(collect_photos(dir.path(), dir / "Library", one_short));  // exactly the limit
  std::vector<PhotoRecord> room(kPhotoWalkLimit - 3);
  EXPECT_FALSE(collect_photos(dir.path(), dir / "Library", room));
}

TEST(SortUniquePhotos, ComponentOrderAndRepeatsDropped) {
  // "/a/b.jpg" appears twice to check that repeats are dropped.
  std::vector<PhotoRecord> photos{{"/a/b.jpg"}, {"/a-b.jpg"}, {"/a/b.jpg"}, {"/a/a.jpg"}};
  sort_unique_photos(photos);
  // "/a/..." sorts before "/a-b.jpg": the component "a" is shorter than "a-b.jpg".
  std::vector<std::string> got;
  for (const auto& p : photos) got.push_back(p.path);
  EXPECT_EQ(got, (std::vector<std::string>{"/a/a.jpg", "/a/b.jpg", "/a-b.jpg"}));
}

TEST(IsUsableHash, ThreeToSixtyOneBits) {
  EXPECT_FALSE(is_usable_hash(0));
  EXPECT_FALSE(is_usable_hash(0b11));
  EXPECT_TRUE(is_usable_hash(0b111));
  // Shifting all ones right by 3 leaves 61 one-bits, the most accepted; by 2 leaves 62.
  EXPECT_TRUE(is_usable_hash(~0ull >> 3));
  EXPECT_FALSE(is_usable_hash(~0ull >> 2));
  EXPECT_FALSE(is_usable_hash(~0ull));
}

// Defaults to 400x300, 1,000 bytes and time 1, so a test sets only what it varies.
HashedPhoto photo(std::string path, std::uint64_t hash, std::uint32_t w = 400, std::uint32_t h = 300,
                  std::uint64_t size = 1000, std::uint64_t mtime = 1) {
  return {std::move(path), size, mtime, w, h, hash};
}

std::vector<std::string> member_paths(const SimilarGroup& g) {
  std::vector<std::string> out;
  for (const auto& p : g.photos) out.push_back(p.path);
  return out;
}

// Each of its 8 bytes has 4 one-bits, 32 in all, so the hash is usable; kBase ^ 1 is one bit away
// and ~kBase all 64.
constexpr std::uint64_t kBase = 0x0F0F'0F0F'0F0F'0F0Full;

// The seed is the best-ranked photo: pixels, then length, then newer, then the first path.
TEST(GroupSimilarPhotos, SeedIsTheBestRankedPhoto) {
  struct Case {
    std::vector<HashedPhoto> photos;
    std::string keep;
  } cases[] = {
      {{photo("/small", kBase, 400, 300), photo("/big", kBase ^ 1, 800, 600)}, "/big"},
      {{photo("/short", kBase, 400, 300, 10), photo("/long", kBase ^ 1, 400, 300, 20)}, "/long"},
      {{photo("/old", kBase, 400, 300, 10, 1), photo("/new", kBase ^ 1, 400, 300, 10, 2)}, "/new"},
      {{photo("/b", kBase), photo("/a", kBase ^ 1)}, "/a"},
  };
  // In each case the two photos are one bit apart and differ in one ranking key only; the winner
  // must be the seed and listed first.
  for (const auto& c : cases) {
    auto groups = group_similar_photos(c.photos, 8);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].suggested_keep, c.keep);
    EXPECT_EQ(groups[0].photos[0].path, c.keep);
  }
}

TEST(GroupSimilarPhotos, GroupFields) {
  // Distances from the seed: "/near" flips 3 bits and "/nearer" 1, so max_distance is 3. The two
  // 400x300 photos rank by length, 300 before 200, which fixes member order; reclaimable bytes are
  // 300 + 200.
  auto groups = group_similar_photos(
      {photo("/seed", kBase, 800, 600, 500), photo("/near", kBase ^ 0b111, 400, 300, 300), photo("/nearer", kBase ^ 1, 400, 300, 200)},
      8);
  ASSERT_EQ(groups.size(), 1u);
  const SimilarGroup& g = groups[0];
  EXPECT_EQ(g.id, "sim-0f0f0f0f0f0f0f0f");
  EXPECT_EQ(member_paths(g), (std::vector<std::string>{"/seed", "/near", "/nearer"}));  // rank order
  EXPECT_EQ(g.max_distance, 3u);
  EXPECT_EQ(g.reclaimable_bytes, 500u);
  // Built with scanned 3, unreadable 1, truncated false and not_read left empty, which dumps as an
  // empty array.
  EXPECT_EQ(to_json(SimilarPhotosResult{groups, 3, 1, false}).dump(),
            R"({"groups":[{"id":"sim-0f0f0f0f0f0f0f0f","photos":[)"
            R"({"path":"/seed","size_bytes":500,"modified_secs":1,"width":800,"height":600},)"
            R"({"path":"/near","size_bytes":300,"modified_secs":1,"width":400,"height":300},)"
            R"({"path":"/nearer","size_bytes":200,"modified_secs":1,"width":400,"height":300}],)"
            R"("suggested_keep":"/seed","max_distance":3,"reclaimable_bytes":500}],"scanned":3,"unreadable":1,"truncated":false,"not_read":[]})");
}

TEST(GroupSimilarPhotos, BoundAspectAndSeedOnlyComparison) {
  // Candidates are compared with the seed only: "/b" is 8 from the seed and "/c" 8 from "/b"
  // but 16 from the seed.
  std::uint64_t b = kBase ^ 0xFF, c = kBase ^ 0xFFFF;
  // The seed "/a" is the only 800x600 photo; after "/b" is taken, "/c" finds no untaken partner
  // and forms no group.
  auto groups = group_similar_photos({photo("/a", kBase, 800, 600), photo("/b", b), photo("/c", c)}, 8);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(member_paths(groups[0]), (std::vector<std::string>{"/a", "/b"}));
  // With the bound at 0 only identical hashes group.
  EXPECT_TRUE(group_similar_photos({photo("/a", kBase), photo("/b", kBase ^ 1)}, 0).empty());
  EXPECT_EQ(group_similar_photos({photo("/a", kBase), photo("/b", kBase)}, 0).size(), 1u);
  // 4:3 and 3:4 never group; an unknown size skips the aspect test.
  EXPECT_TRUE(group_similar_photos({photo("/wide", kBase, 400, 300), photo("/tall", kBase, 300, 400)}, 8).empty());
  EXPECT_EQ(group_similar_photos({photo("/wide", kBase, 400, 300), photo("/unknown", kBase, 0, 400)}, 8).size(), 1u);
  // 4:3 against 1.45:1 is 8.7 % apart (groups); against 1.5:1, 11 % (does not).
  EXPECT_EQ(group_similar_photos({photo("/a", kBase, 400, 300), photo("/b", kBase, 435, 300)}, 8).size(), 1u);
  EXPECT_TRUE(group_similar_photos({photo("/a", kBase, 400, 300), photo("/b", kBase, 450, 300)}, 8).empty());
}

TEST(GroupSimilarPhotos, GroupsByReclaimableBytesStableAndSameSeedHashSameId) {
  std::uint64_t other = ~kBase;
  // "/c1" and "/c2" share the "/a" pair's hash but are 3:4, so they cannot join it. Groups form in
  // rank order a, b, c with reclaimable 10, 90 and 5, then sort to b, a, c; the a and c seeds both
  // hash to kBase, giving equal ids.
  auto groups = group_similar_photos({photo("/a1", kBase, 800, 600, 10), photo("/a2", kBase, 800, 600, 10),
                                      photo("/b1", other, 400, 300, 90), photo("/b2", other, 400, 300, 90),
                                      photo("/c1", kBase, 300, 400, 5), photo("/c2", kBase, 300, 400, 5)},
                                     8);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].suggested_keep, "/b1");  // 90 reclaimable
  EXPECT_EQ(groups[1].suggested_keep, "/a1");
  EXPECT_EQ(groups[2].suggested_keep, "/c1");
  EXPECT_EQ(groups[1].id, groups[2].id);
}

TEST(HashThreadCount, AtMostEightAndNeverMoreThanChunks) {
  // No photos need no threads.
  EXPECT_EQ(hash_thread_count(0), 0u);
  EXPECT_EQ(hash_thread_count(1), 1u);
  // The processor count varies between machines, so only the range is checked.
  EXPECT_LE(hash_thread_count(1000), kMaxHashThreads);
  EXPECT_GE(hash_thread_count(1000), 1u);
}

class SimilarPhotosSearch : public ::testing::Test {
 protected:
  // Every fixture test starts with ~/Pictures present, even one that writes nothing there.
  void SetUp() override { make_dirs(home_ / "Pictures"); }
  // Creates the parent folders, then writes the encoded JPEG at a path relative to the temporary
  // home.
  void jpeg(const std::string& rel, const LoadedImage& img, int quality = 90) {
    make_dirs(parent_path(home_ / rel));
    testing::save_bytes(home_ / rel, testing::jpeg_bytes(img, quality));
  }
  std::string cache_path() { return join_path(*app_data_dir(), kPhotoHashCacheFile); }
  TempHome home_;
};

TEST_F(SimilarPhotosSearch, GroupsNearCopiesAndCountsTheRest) {
  LoadedImage original = testing::wave_image(900, 600);
  jpeg("Pictures/original.jpg", original, 95);
  // Same pixels as the original at a lower quality.
  jpeg("Pictures/recompressed.jpg", original, 50);
  jpeg("Pictures/trip/shifted.jpg", testing::wave_image(900, 600, 0, 8), 90);
  jpeg("Pictures/other.jpg", testing::wave_image(900, 600, 3), 90);
  jpeg("Pictures/other-crop.jpg", testing::wave_image(600, 900, 3), 90);  // other aspect
  // A flat image decodes but its hash falls outside 3 to 61 one-bits, so it is cached yet never
  // scanned.
  testing::save_bytes(home_ / "Pictures/flat.bmp", testing::bmp_bytes(testing::flat_image(900, 600, 120)));
  // Cut to its first 25,000 bytes: long enough to pass the walk's size floor, but it fails to
  // decode and counts as unreadable.
  testing::save_bytes(home_ / "Pictures/cut.jpg", testing::jpeg_bytes(testing::wave_image(900, 600, 1), 100).substr(0, 25'000));

  // An encoded image under 20,480 bytes would be dropped by the walk without a trace and the
  // counts below would mislead.
  for (const char* rel : {"original.jpg", "recompressed.jpg", "trip/shifted.jpg", "other.jpg", "other-crop.jpg"}) {
    struct stat st{};
    ASSERT_EQ(stat((home_ / "Pictures/" + std::string(rel)).c_str(), &st), 0);
    ASSERT_GE(st.st_size, 20'480) << rel;
  }
  // "~" overlaps "~/Pictures", so each file is found twice and kept once; "/nonexistent-root" does
  // not exist and is dropped before the home check, so it neither fails the search nor lands in
  // not_read.
  auto result = find_similar_photos_core({"~/Pictures", "~", "/nonexistent-root"}, std::nullopt);
  ASSERT_TRUE(result) << fmt_core_error(result.error());
  EXPECT_EQ(result->unreadable, 1u);  // the cut file
  EXPECT_EQ(result->scanned, 5u);     // all but the flat and the cut ones, each once
  EXPECT_FALSE(result->truncated);
  // other.jpg has no near copy here and other-crop.jpg has the other aspect ratio, so one group
  // remains.
  ASSERT_EQ(result->groups.size(), 1u);
  const SimilarGroup& g = result->groups[0];
  ASSERT_EQ(g.photos.size(), 3u);
  std::vector<std::string> members = member_paths(g);
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<std::string>{home_ / "Pictures/original.jpg", home_ / "Pictures/recompressed.jpg",
                                                home_ / "Pictures/trip/shifted.jpg"}));
  // The seed is one of the 900x600 images, whichever wins on length, time and path.
  EXPECT_EQ(g.photos[0].width, 900u);

  // The cache holds every decoded photo, not the unreadable one.
  PhotoHashCache cache = load_photo_hash_cache(*app_data_dir());
  // Five usable photos plus the flat one, whose hash was decoded even though it is unusable.
  EXPECT_EQ(cache.entries.size(), 6u);
  EXPECT_EQ(cache.entries.count(home_ / "Pictures/cut.jpg"), 0u);
}

TEST_F(SimilarPhotosSearch, UsesTheCacheUntilLengthOrTimeChanges) {
  jpeg("Pictures/a.jpg", testing::wave_image(600, 400));
  jpeg("Pictures/b.jpg", testing::wave_image(600, 400, 2));
  ASSERT_TRUE(find_similar_photos_core({"~/Pictures"}, std::nullopt));
  // Plant the same hash for both: the search must trust the cache and group them.
  PhotoHashCache cache = load_photo_hash_cache(*app_data_dir());
  ASSERT_EQ(cache.entries.size(), 2u);
  // b gets a's hash while keeping its own length and time, so the next search takes both from the
  // cache and groups them.
  std::uint64_t planted = cache.entries.at(home_ / "Pictures/a.jpg").hash;
  cache.entries.at(home_ / "Pictures/b.jpg").hash = planted;
  ASSERT_TRUE(save_photo_hash_cache(*app_data_dir(), cache));
  auto cached = find_similar_photos_core({"~/Pictures"}, std::nullopt);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->groups.size(), 1u);
  // A new modification time makes b be hashed again and its entry replaced.
  struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (home_ / "Pictures/b.jpg").c_str(), times, 0), 0);
  auto fresh = find_similar_photos_core({"~/Pictures"}, std::nullopt);
  ASSERT_TRUE(fresh);
  // b was decoded again, so the planted hash is gone and the two no longer group.
  EXPECT_TRUE(fresh->groups.empty());
  EXPECT_EQ(load_photo_hash_cache(*app_data_dir()).entries.at(home_ / "Pictures/b.jpg").mtime, 12345u);
}

TEST_F(SimilarPhotosSearch, RootsOutsideHomeFailAndLibraryIsSkipped) {
  jpeg("Library/Caches/a.jpg", testing::wave_image(600, 400));
  jpeg("Library/Caches/b.jpg", testing::wave_image(600, 400));
  // A root inside ~/Library is accepted but walks nothing.
  auto skipped = find_similar_photos_core({"~/Library/Caches"}, std::nullopt);
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->scanned, 0u);
  // Walking the home folder does not enter ~/Library either.
  auto home = find_similar_photos_core({"~"}, std::nullopt);
  ASSERT_TRUE(home);
  EXPECT_EQ(home->scanned, 0u);

  testing::write_file(cache_path(), "{}");
  // A valid root before "/tmp" does not save the search: one root outside home fails it, and the
  // error names the path as given.
  auto outside = find_similar_photos_core({"~/Pictures", "/tmp"}, std::nullopt);
  ASSERT_FALSE(outside);
  EXPECT_EQ(to_api_error(outside.error()).code, "outside_home");
  EXPECT_EQ(to_api_error(outside.error()).params.at("path"), "/tmp");
}

// What could not be read is named beside the groups it may have held: a root there but out
// of reach, a folder that cannot be opened or whose listing stops short, a photo that cannot
// be looked at. A root that is not there is no fault.
TEST_F(SimilarPhotosSearch, FoldersAndPhotosNotReadAreNamed) {
  const LoadedImage original = testing::wave_image(900, 600);
  jpeg("Pictures/trip/original.jpg", original, 95);
  jpeg("Pictures/trip/recompressed.jpg", original, 50);
  jpeg("Pictures/lone.jpg", testing::wave_image(900, 600, 3), 90);
  const std::string pictures = home_ / "Pictures", trip = pictures + "/trip";
  struct Fail : reads::ReadHook {
    std::string path;
    reads::Read read = reads::Read::open;
    int errnum = 0;
    // Returns errnum for exactly one path and kind of read, and 0 to let every other read through.
    int on_read(reads::Read r, const std::string& at) override { return at == path && r == read ? errnum : 0; }
  } fail;
  reads::set_read_hook_for_tests(&fail);
  struct Unset {
    // Clears the hook when the test leaves, even through a failed ASSERT.
    ~Unset() { reads::set_read_hook_for_tests(nullptr); }
  } unset;
  // One injected failure per case. Refusing the trip folder, cutting its listing short or failing
  // to look at recompressed.jpg each leaves the pair unmatched, so no group forms; ~/Nowhere is
  // absent and never named.
  const struct {
    const char* what;
    std::string path;
    reads::Read read;
    int errnum;
    std::size_t groups;
    std::vector<std::string> not_read;
  } cases[] = {
      {"read whole", "", reads::Read::open, 0, 1, {}},
      {"the root refused", pictures, reads::Read::open, EACCES, 0, {pictures}},
      {"a folder refused", trip, reads::Read::open, EACCES, 0, {trip}},
      {"a folder's listing cut short", trip, reads::Read::list_more, EIO, 0, {trip}},
      {"a photo not looked at", trip + "/recompressed.jpg", reads::Read::look_up, EIO, 0, {trip + "/recompressed.jpg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fail.path = c.path;
    fail.read = c.read;
    fail.errnum = c.errnum;
    // Each case starts with no cache, so every photo is looked at again through the hook.
    std::filesystem::remove(cache_path());
    auto result = find_similar_photos_core({"~/Pictures", "~/Nowhere"}, std::nullopt);
    ASSERT_TRUE(result) << fmt_core_error(result.error());
    EXPECT_EQ(result->groups.size(), c.groups);
    EXPECT_EQ(result->not_read, c.not_read);
    EXPECT_EQ(to_json(*result)["not_read"], Json(c.not_read));
  }
  // An empty path matches no read, turning the hook off for the link cases.
  fail.path.clear();

  // The root itself a loop of links, or a link that leads nowhere: there, and not read.
  for (const std::string& target : {home_ / "Loop", home_ / "Gone"}) {
    SCOPED_TRACE(target);
    const std::string link = home_ / "Loop";
    // The same link name is reused, so the previous case's link is removed first.
    std::filesystem::remove(link);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    auto result = find_similar_photos_core({"~/Loop"}, std::nullopt);
    ASSERT_TRUE(result) << fmt_core_error(result.error());
    EXPECT_EQ(result->not_read, std::vector<std::string>{link});
  }
}

TEST_F(SimilarPhotosSearch, NoRootsStillRewritesTheCache) {
  testing::write_file(cache_path(), "not json");
  // 40 exceeds kMaxPhotoDistance and is accepted; the unreadable cache file is replaced by an
  // empty one even though nothing was searched.
  auto result = find_similar_photos_core({}, 40);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->groups.empty());
  EXPECT_EQ(result->scanned, 0u);
  EXPECT_EQ(result->unreadable, 0u);
  EXPECT_FALSE(result->truncated);
  EXPECT_EQ(testing::read_file(cache_path()), "{}");
}

}  // namespace
}  // namespace nimbra
