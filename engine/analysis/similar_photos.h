// Similar photos: a bounded walk collects photo files under folders of the home folder,
// each gets a difference hash (cached between searches), and photos are grouped greedily
// around the best photo of each group, proposed for keeping. Read-only.
//
//   auto result = find_similar_photos_core({"~/Pictures"}, std::nullopt);
//   for (const SimilarGroup& g : result->groups) show(g.suggested_keep, g.photos);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/json.h"

namespace nimbra {

inline constexpr std::size_t kPhotoWalkLimit = 20'000;
inline constexpr std::uint64_t kMinPhotoBytes = 20'480;
inline constexpr std::uint32_t kDefaultPhotoDistance = 8;
inline constexpr std::uint32_t kMaxPhotoDistance = 16;
inline constexpr unsigned kMaxHashThreads = 8;

// One photo found by the walk.
struct PhotoRecord {
  std::string path;  // as the file system names it
  std::uint64_t size = 0;
  std::uint64_t modified_secs = 0;
};

// One photo with a usable hash.
struct HashedPhoto {
  std::string path;  // display text
  std::uint64_t size = 0;
  std::uint64_t modified_secs = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t hash = 0;
};

struct SimilarPhoto {
  std::string path;
  std::uint64_t size_bytes = 0;
  std::uint64_t modified_secs = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct SimilarGroup {
  std::string id;  // "sim-" + the seed's hash as 16 lowercase hex digits
  std::vector<SimilarPhoto> photos;  // the seed first
  std::string suggested_keep;
  std::uint32_t max_distance = 0;
  std::uint64_t reclaimable_bytes = 0;
};

struct SimilarPhotosResult {
  std::vector<SimilarGroup> groups;
  std::uint64_t scanned = 0;
  std::uint64_t unreadable = 0;
  bool truncated = false;
  // The folders and photos that could not be read (a root there but out of reach among
  // them), sorted, none beneath another: the groups may lack what they hold.
  std::vector<std::string> not_read = {};
};

Json to_json(const SimilarPhotosResult& result);

// Depth-first walk of `folder` appending photos to `photos`; true when the list reached
// the walk limit. Skips links, hidden entries, photo libraries, application bundles,
// node_modules, `library` and everything below it, and files under 20,480 bytes. A folder
// or photo that could not be read (not one that is gone) is added to `not_read` when given.
bool collect_photos(const std::string& folder, const std::string& library, std::vector<PhotoRecord>& photos,
                    std::vector<std::string>* not_read = nullptr);

// Sorts by path, component by component, and drops repeats.
void sort_unique_photos(std::vector<PhotoRecord>& photos);

// A hash with 3 to 61 one-bits: flat and nearly flat images never group.
bool is_usable_hash(std::uint64_t hash);

// Ranks the photos (pixels, length, modification time descending, then path ascending)
// and groups each untaken photo, in rank order, with every untaken photo within `bound`
// bits of it and of nearly the same aspect ratio. Groups by reclaimable bytes, descending.
std::vector<SimilarGroup> group_similar_photos(std::vector<HashedPhoto> photos, std::uint32_t bound);

// The hashing threads for `count` photos: the processors available, at most 8.
unsigned hash_thread_count(std::size_t count);

// The whole search: cache, walk, hashing on up to 8 threads, grouping, cache upkeep.
CoreResult<SimilarPhotosResult> find_similar_photos_core(const std::vector<std::string>& roots,
                                                         std::optional<std::uint32_t> max_distance);

}  // namespace nimbra
