// The cache of photo hashes kept between searches ("photo-hashes.json" in the
// application-support folder): one compact JSON object, path -> {size, mtime, hash, width,
// height}, so an unchanged photo (same length and modification time) is never decoded again.
//
//   PhotoHashCache cache = load_photo_hash_cache(dir);    // empty when missing or malformed
//   cache.entries[path] = CachedHash{size, mtime, hash, w, h};
//   save_photo_hash_cache(dir, cache);                    // failures are ignored by callers
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/error.h"

namespace nimbra {

struct CachedHash {
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;
  std::uint64_t hash = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const CachedHash&) const = default;
};

using PhotoHashEntries = std::unordered_map<std::string, CachedHash>;

struct PhotoHashCache {
  PhotoHashEntries entries;
  bool damaged = false;  // the file existed but could not be used
};

inline constexpr const char* kPhotoHashCacheFile = "photo-hashes.json";
// Above this many entries, a search drops the entries whose photo is gone.
inline constexpr std::size_t kPhotoHashCachePruneAbove = 50'000;

// The strict reader: one object and nothing after it but white space; each value an object
// with all five keys (any order, unknown keys ignored, none twice) or an array of the five
// values in field order; every number a plain unsigned integer that fits its field. As for
// every JSON text, a NUL byte or a number past kMaxJsonNumberLength characters is refused.
// Any error anywhere refuses the whole text.
std::optional<PhotoHashEntries> read_photo_hash_cache(std::string_view text);

// Compact JSON, no white space, members sorted by path.
std::string photo_hash_cache_text(const PhotoHashEntries& entries);

// Above the prune limit, removes the entries for which `readable` (the path's status,
// links followed, can be read) is false; at or below it, nothing.
void prune_photo_hash_cache(PhotoHashEntries& entries, const std::function<bool(const std::string&)>& readable);

// Loads the cache from `dir`: a missing, unreadable or malformed file gives an empty cache
// (a malformed one is marked damaged).
PhotoHashCache load_photo_hash_cache(const std::string& dir);

// Writes the whole cache to a temporary file, flushes it and renames it over the old one,
// under the file's lock (the last writer wins). A damaged file is set aside first.
CoreResult<void> save_photo_hash_cache(const std::string& dir, const PhotoHashCache& cache);

}  // namespace nimbra
