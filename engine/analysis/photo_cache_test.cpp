/*
 * Tests for the photo-hash cache: which texts the strict reader accepts and refuses, the compact
 * sorted writer and its round trip, pruning that happens only above the entry limit, and loading
 * and saving the file. The file tests include a missing file and a malformed one, which must be
 * set aside under a name containing ".corrupt-". Each file test works in its own temporary folder,
 * so names_in sees only what the save left there.
 */
#include "engine/analysis/photo_cache.h"

#include <dirent.h>

#include <gtest/gtest.h>

#include "base/testing/fixture.h"
#include "engine/core/paths.h"

namespace nimbra {
namespace {

TEST(ReadPhotoHashCache, AcceptsTheObjectAndArrayFormsAndFullHashes) {
  // Mixes both value forms with white space around the object, keys out of order, a hash at the
  // 64-bit maximum, and 9007199254740993 (2^53 + 1, which a double cannot hold, so a parse through
  // floating point would lose it). It also has an unknown key whose nested content must be
  // skipped.
  auto entries = read_photo_hash_cache(
      R"( {"/a.jpg":{"height":5,"width":4,"hash":18446744073709551615,"mtime":2,"size":1},)"
      R"("/b.png":[10,20,9007199254740993,30,40],"/c.gif":{"size":1,"mtime":2,"hash":3,"width":4,"height":5,"x":{"y":[1,{"z":null}]}}} )");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  // The object form is matched by key, so the reordered keys still fill size, mtime, hash, width,
  // height in that order.
  EXPECT_EQ(entries->at("/a.jpg"), (CachedHash{1, 2, 18446744073709551615ull, 4, 5}));
  EXPECT_EQ(entries->at("/b.png"), (CachedHash{10, 20, 9007199254740993ull, 30, 40}));
  EXPECT_EQ(entries->at("/c.gif"), (CachedHash{1, 2, 3, 4, 5}));
  // An empty object is a valid, empty cache, not a refusal.
  EXPECT_TRUE(read_photo_hash_cache("{}"));
}

// Any error anywhere refuses the whole file.
TEST(ReadPhotoHashCache, RefusesEveryMalformedShape) {
  using namespace std::string_literals;
  // Covers wrong top-level types, wrong counts in either form, nested values, sign, fraction,
  // exponent, strings, values one past the field's range (2^32 for width, 2^64 for hash), trailing
  // content, a cut-off text and NUL bytes.
  const std::string cases[] = {
      "",
      "[]",
      "null",
      R"({"/a":1})",
      R"({"/a":{"size":1,"mtime":2,"hash":3,"width":4}})",                       // a key missing
      R"({"/a":{"size":1,"mtime":2,"hash":3,"width":4,"height":5,"size":1}})",   // a key twice
      R"({"/a":[1,2,3,4,5],"/a":[1,2,3,4,5]})",                                  // a path twice
      R"({"/a":[1,2,3,4]})",
      R"({"/a":[1,2,3,4,5,6]})",
      R"({"/a":[1,2,3,4,[5]]})",
      R"({"/a":[-1,2,3,4,5]})",
      R"({"/a":[1.5,2,3,4,5]})",
      R"({"/a":[1,2,3,4,5e0]})",
      R"({"/a":["1",2,3,4,5]})",
      R"({"/a":[1,2,3,4294967296,5]})",                                          // width above 32 bits
      R"({"/a":[1,2,18446744073709551616,4,5]})",                                // hash above 64 bits
      R"({"/a":{"size":{},"mtime":2,"hash":3,"width":4,"height":5}})",
      R"({"/a":[1,2,3,4,5]} x)",
      R"({"/a":[1,2,3,4,5]}{})",
      R"({"/a":[1,2,3,4,5])",
      // The library's reader would take a NUL byte for the end of the text.
      R"({"/a":[1,2,3,4,5]})"s + '\0' + "x",
      R"({"/a":[1,2,3,4,5]})"s + '\0',
  };
  // Each case must give nothing at all, never a partial map.
  for (const auto& c : cases) EXPECT_FALSE(read_photo_hash_cache(c)) << c;
}

TEST(PhotoHashCacheText, CompactSortedAndReadBack) {
  // The second path contains quotes, so the writer's escaping is tested too; the map is unordered,
  // so the expected order can come only from sorting by path.
  PhotoHashEntries entries{{"/b \"q\".jpg", {1, 2, 18446744073709551615ull, 4, 5}}, {"/a.jpg", {6, 7, 8, 9, 10}}};
  std::string text = photo_hash_cache_text(entries);
  // The writer always uses the object form, with keys in field order.
  EXPECT_EQ(text,
            R"({"/a.jpg":{"size":6,"mtime":7,"hash":8,"width":9,"height":10},)"
            R"("/b \"q\".jpg":{"size":1,"mtime":2,"hash":18446744073709551615,"width":4,"height":5}})");
  // The round trip compares whole maps through CachedHash's defaulted equality.
  EXPECT_EQ(read_photo_hash_cache(text), entries);
  EXPECT_EQ(photo_hash_cache_text({}), "{}");
}

// Entries of photos that are gone are dropped only above 50,000 entries.
TEST(PrunePhotoHashCache, OnlyAboveTheLimit) {
  // Exactly kPhotoHashCachePruneAbove entries: the boundary, where nothing may be pruned.
  PhotoHashEntries entries;
  for (std::size_t i = 0; i < kPhotoHashCachePruneAbove; ++i) entries["/p" + std::to_string(i)] = {};
  std::size_t asked = 0;
  // Counts each status query; a path counts as readable when its last character is an even digit.
  auto gone_if_odd = [&](const std::string& path) {
    ++asked;
    return (path.back() - '0') % 2 == 0;
  };
  prune_photo_hash_cache(entries, gone_if_odd);
  EXPECT_EQ(entries.size(), kPhotoHashCachePruneAbove);
  EXPECT_EQ(asked, 0u);  // at the limit nobody's status is read
  entries["/extra0"] = {};
  prune_photo_hash_cache(entries, gone_if_odd);
  // "/p0" to "/p49999" end in each digit equally often, so 25,000 end even; "/extra0" is also even
  // and makes 50,001 entries, above the limit, so 25,000 + 1 remain.
  EXPECT_EQ(entries.size(), kPhotoHashCachePruneAbove / 2 + 1);
}

// Lists a folder's names without any name starting with a dot (which drops "." and ".."), sorted;
// a folder that cannot be opened gives an empty list.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PhotoHashCacheFile, RoundTripAndMissingFile) {
  testing::TempDir dir;
  // A missing file is not damaged: only a file that exists but cannot be used sets the flag.
  PhotoHashCache missing = load_photo_hash_cache(dir.path());
  EXPECT_TRUE(missing.entries.empty());
  EXPECT_FALSE(missing.damaged);
  PhotoHashCache cache;
  cache.entries["/x.jpg"] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(save_photo_hash_cache(dir.path(), cache));
  PhotoHashCache again = load_photo_hash_cache(dir.path());
  EXPECT_EQ(again.entries, cache.entries);
  EXPECT_FALSE(again.damaged);
  // Only the file itself (and its lock, where locks are files) remain: no temporary file.
  for (const std::string& name : names_in(dir.path())) EXPECT_TRUE(name.rfind(kPhotoHashCacheFile, 0) == 0) << name;
}

// A malformed cache starts empty and is set aside, not overwritten, when the new one is written.
TEST(PhotoHashCacheFile, MalformedFileIsSetAsideThenReplaced) {
  testing::TempDir dir;
  // The text stops inside an array, so the strict reader refuses it.
  testing::write_file(dir / kPhotoHashCacheFile, "{\"/a\":[1,2,3");
  PhotoHashCache cache = load_photo_hash_cache(dir.path());
  EXPECT_TRUE(cache.entries.empty());
  EXPECT_TRUE(cache.damaged);
  // damaged is still true on this cache, and that is what makes the save set the old file aside
  // instead of overwriting it.
  cache.entries["/b"] = {1, 1, 1, 1, 1};
  ASSERT_TRUE(save_photo_hash_cache(dir.path(), cache));
  EXPECT_EQ(load_photo_hash_cache(dir.path()).entries, cache.entries);
  // Set only when a set-aside file holds exactly the original bytes.
  bool kept = false;
  for (const std::string& name : names_in(dir.path()))
    if (name.find(".corrupt-") != std::string::npos) kept = testing::read_file(dir / name) == "{\"/a\":[1,2,3";
  EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace nimbra
