/*
 * Finds groups of near-duplicate photos under roots inside the home folder.
 * find_similar_photos_core expands and canonicalizes each root, collect_photos walks it depth
 * first into PhotoRecords, and sort_unique_photos orders them and drops repeats from overlapping
 * roots. A hash comes from the photo hash cache when the path's length and modification time still
 * match. The rest are decoded on worker threads sharing one DecodeBudget, and their results are
 * written back to the cache on the calling thread. group_similar_photos then groups usable hashes
 * greedily around ranked seeds, and once the roots pass their checks the cache is pruned and
 * saved.
 */
#include "engine/analysis/similar_photos.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "engine/analysis/photo_cache.h"
#include "engine/analysis/photo_hash.h"
#include "engine/analysis/photo_loader.h"
#include "engine/core/app_data.h"
#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"

namespace nimbra {

namespace {

// Hidden names, photo library and application bundles, and node_modules; walk uses it both to skip
// folders and to decide whether an entry of unknown kind is worth reporting.
bool skipped_folder_name(std::string_view name) {
  return starts_with(name, ".") || ends_with(name, ".photoslibrary") || ends_with(name, ".photolibrary") ||
         ends_with(name, ".app") || ends_with(name, ".aplibrary") || name == "node_modules";
}

// Returns true when the limit was reached.
bool walk(FolderLister& dir, const std::string& path, const std::string& library, std::vector<PhotoRecord>& photos,
          std::vector<std::string>* not_read) {
  // dir.next() yields null both at the end of a listing and when listing fails, so the lister's
  // error is passed on after the loop rather than checked here.
  while (const FolderEntry* e = dir.next()) {
    // Joining onto the root "/" the usual way would give "//name", so that case is built as
    // "/name".
    std::string child = path == "/" ? "/" + std::string(e->name) : path + "/" + std::string(e->name);
    if (e->kind == EntryKind::Folder) {
      // Checked before opening, so a skipped folder that cannot be opened is not reported either;
      // the library test catches ~/Library when the walk starts at the home folder itself.
      if (skipped_folder_name(e->name) || path_is_inside(child, library)) continue;
      FolderLister sub = dir.open_child(e->c_name());
      if (!sub) {
        note_unread(not_read, child, sub.error());
        continue;
      }
      // A nested walk that hit the limit ends this one at once, and the rest of this folder goes
      // unnoted.
      if (walk(sub, child, library, photos, not_read)) return true;
      continue;
    }
    if (e->kind == EntryKind::Unknown) {
      // Its own metadata could not be read: a folder of photos or a photo, unless its name
      // says it is neither.
      const int error = errno;
      // errno is read before the name tests so nothing can overwrite it first. Tracing:
      // "notes.txt" is neither a photo nor a skipped name, so it is reported as a possible folder;
      // "Trip.app" is a skipped name and is dropped; any name starting with a dot is dropped.
      if (!starts_with(e->name, ".") && (is_photo_extension(e->name) || !skipped_folder_name(e->name)))
        note_unread(not_read, child, error);
      continue;
    }
    if (e->kind != EntryKind::File) continue;  // links, devices, sockets
    if (starts_with(e->name, ".") || !is_photo_extension(e->name)) continue;
    const struct stat* st = dir.stat();
    if (!st) {
      note_unread(not_read, child, errno);
      continue;
    }
    // The listing's kind is checked again against the stat mode, and files below kMinPhotoBytes
    // are dropped: 20,479 bytes is left out, 20,480 kept.
    if (!S_ISREG(st->st_mode) || static_cast<std::uint64_t>(st->st_size) < kMinPhotoBytes) continue;
    photos.push_back({child, static_cast<std::uint64_t>(st->st_size),
                      unix_seconds(st->st_mtim.tv_sec, st->st_mtim.tv_nsec)});
    // The limit is checked after each append, so the walk reports true on reaching exactly
    // kPhotoWalkLimit even if no photo is left to find.
    if (photos.size() >= kPhotoWalkLimit) return true;
  }
  // Not listed to its end: what it holds was not all seen.
  note_unread(not_read, path, dir.error());
  return false;
}

// Byte order with the separator below every other byte: the order of component lists.
bool path_less(const std::string& a, const std::string& b) {
  // Mapping '/' to 0 sorts a folder's contents before names that extend its last component:
  // "/a/b.jpg" against "/a-b.jpg" first differs at '/' (0) versus '-' (45), so "/a/b.jpg" comes
  // first, though plain byte order would put '-' (45) before '/' (47).
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = a[i] == '/' ? 0 : static_cast<unsigned char>(a[i]) ;
    unsigned char y = b[i] == '/' ? 0 : static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  // On a common prefix the shorter path sorts first, so only equal paths compare equal and
  // sort_unique_photos finds repeats side by side.
  return a.size() < b.size();
}

// The id depends on the seed's hash alone, so two groups whose seeds share a hash share an id.
std::string group_id(std::uint64_t hash) {
  // 21 bytes hold "sim-", 16 hex digits and the terminating NUL.
  char text[21];
  std::snprintf(text, sizeof text, "sim-%016llx", static_cast<unsigned long long>(hash));
  return text;
}

bool similar_aspect(const HashedPhoto& a, const HashedPhoto& b) {
  // A zero side means the size is unknown; the test is passed rather than dividing by zero.
  if (a.width == 0 || a.height == 0 || b.width == 0 || b.height == 0) return true;
  double ra = static_cast<double>(a.width) / a.height, rb = static_cast<double>(b.width) / b.height;
  // The difference is taken relative to the larger ratio: 400x300 (1.333) against 435x300 (1.45)
  // gives 0.117/1.45 = 0.080 and passes; against 450x300 (1.5) it gives 0.167/1.5 = 0.111 and
  // fails.
  return std::abs(ra - rb) / std::max(ra, rb) < 0.1;
}

struct HashOutcome {
  std::optional<PhotoHash> hash;
  std::size_t index = 0;
};

std::vector<HashOutcome> hash_photo_chunk(const std::vector<PhotoRecord>& photos, const std::vector<std::size_t>& todo,
                                          std::size_t begin, std::size_t end, DecodeBudget& budget) {
  std::vector<HashOutcome> out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) out.push_back({photo_dhash(photos[todo[i]].path, &budget), todo[i]});
  return out;
}

}  // namespace

// Keys are set in the order the dump shows them; the test compares the dumped text, which follows
// this insertion order.
Json to_json(const SimilarPhotosResult& result) {
  Json groups = Json::array();
  for (const SimilarGroup& g : result.groups) {
    Json photos = Json::array();
    for (const SimilarPhoto& p : g.photos) {
      Json photo = Json::object();
      photo["path"] = p.path;
      photo["size_bytes"] = p.size_bytes;
      photo["modified_secs"] = p.modified_secs;
      photo["width"] = p.width;
      photo["height"] = p.height;
      photos.push_back(std::move(photo));
    }
    Json group = Json::object();
    group["id"] = g.id;
    group["photos"] = std::move(photos);
    group["suggested_keep"] = g.suggested_keep;
    group["max_distance"] = g.max_distance;
    group["reclaimable_bytes"] = g.reclaimable_bytes;
    groups.push_back(std::move(group));
  }
  Json out = Json::object();
  out["groups"] = std::move(groups);
  out["scanned"] = result.scanned;
  out["unreadable"] = result.unreadable;
  out["truncated"] = result.truncated;
  out["not_read"] = result.not_read;
  return out;
}

bool collect_photos(const std::string& folder, const std::string& library, std::vector<PhotoRecord>& photos,
                    std::vector<std::string>* not_read) {
  // A list already full returns true before the folder is opened, so later roots add nothing once
  // the limit is reached.
  if (photos.size() >= kPhotoWalkLimit) return true;
  FolderLister dir = FolderLister::open(folder);
  if (!dir) {
    note_unread(not_read, folder, dir.error());
    return false;
  }
  // without_trailing_noise shapes the prefix of every child path, which walk builds as prefix +
  // "/" + name.
  return walk(dir, std::string(without_trailing_noise(folder)), library, photos, not_read);
}

void sort_unique_photos(std::vector<PhotoRecord>& photos) {
  // Paths equal under path_less end up adjacent, which std::unique needs to remove every repeat.
  std::sort(photos.begin(), photos.end(), [](const PhotoRecord& a, const PhotoRecord& b) { return path_less(a.path, b.path); });
  photos.erase(std::unique(photos.begin(), photos.end(),
                           [](const PhotoRecord& a, const PhotoRecord& b) { return a.path == b.path; }),
               photos.end());
}

bool is_usable_hash(std::uint64_t hash) {
  // Out of 64 bits: 0b11 (2 bits) and all ones shifted right by 2 (62 bits) are refused; 0b111 and
  // all ones shifted right by 3 (61 bits) are accepted.
  int bits = std::popcount(hash);
  return bits >= 3 && bits <= 61;
}

std::vector<SimilarGroup> group_similar_photos(std::vector<HashedPhoto> photos, std::uint32_t bound) {
  std::sort(photos.begin(), photos.end(), [](const HashedPhoto& a, const HashedPhoto& b) {
    // Pixel counts are multiplied in 64 bits so two 32-bit sides cannot overflow.
    std::uint64_t pa = std::uint64_t{a.width} * a.height, pb = std::uint64_t{b.width} * b.height;
    if (pa != pb) return pa > pb;
    if (a.size != b.size) return a.size > b.size;
    if (a.modified_secs != b.modified_secs) return a.modified_secs > b.modified_secs;
    return a.path < b.path;
  });
  std::vector<bool> taken(photos.size(), false);
  std::vector<SimilarGroup> groups;
  std::vector<std::size_t> members;
  // Every untaken photo in rank order is tried as a seed against every untaken photo; membership
  // depends on distance to the seed alone, so a group does not extend to neighbours of neighbours.
  for (std::size_t s = 0; s < photos.size(); ++s) {
    if (taken[s]) continue;
    const HashedPhoto& seed = photos[s];
    members.assign(1, s);
    std::uint32_t max_d = 0;
    for (std::size_t c = 0; c < photos.size(); ++c) {
      if (c == s || taken[c]) continue;
      std::uint32_t d = hamming_distance(seed.hash, photos[c].hash);
      if (d > bound || !similar_aspect(seed, photos[c])) continue;
      members.push_back(c);
      max_d = std::max(max_d, d);
    }
    // A seed with no partner marks nothing taken.
    if (members.size() < 2) continue;
    SimilarGroup g;
    g.id = group_id(seed.hash);
    g.suggested_keep = seed.path;
    g.max_distance = max_d;
    for (std::size_t m : members) {
      taken[m] = true;
      const HashedPhoto& p = photos[m];
      g.photos.push_back({p.path, p.size, p.modified_secs, p.width, p.height});
      // Every member but the seed counts as reclaimable: a 500-byte seed with members of 300 and
      // 200 bytes gives 500.
      if (m != s) g.reclaimable_bytes += p.size;
    }
    groups.push_back(std::move(g));
  }
  // stable_sort keeps groups with equal reclaimable bytes in seed rank order.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const SimilarGroup& a, const SimilarGroup& b) { return a.reclaimable_bytes > b.reclaimable_bytes; });
  return groups;
}

unsigned hash_thread_count(std::size_t count) {
  unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when it cannot tell; then 4 threads are planned, otherwise
  // at most kMaxHashThreads.
  unsigned threads = cores == 0 ? 4 : std::min(cores, kMaxHashThreads);
  if (count == 0) return 0;
  std::size_t chunk = std::max<std::size_t>(1, (count + threads - 1) / threads);
  // Chunks are rounded up and the thread count recomputed from them, so no thread gets an empty
  // chunk: 9 photos on 8 planned threads give chunks of 2 and 5 threads.
  return static_cast<unsigned>((count + chunk - 1) / chunk);
}

// Fails before any walking when the app data folder or the home folder cannot be found, and with
// outside_home when a root resolves outside the canonical home; on each of these failures the
// cache is left unsaved.
CoreResult<SimilarPhotosResult> find_similar_photos_core(const std::vector<std::string>& roots,
                                                         std::optional<std::uint32_t> max_distance) {
  auto dir = app_data_dir();
  if (!dir) return err(std::move(dir).error());
  PhotoHashCache cache = load_photo_hash_cache(*dir);

  auto home = home_dir();
  if (!home) return err(CoreError::no_home());
  auto canonical_home = canonical_path(*home);
  if (!canonical_home) return err(std::move(canonical_home).error());
  std::string library = join_path(*canonical_home, "Library");

  SimilarPhotosResult result;
  std::vector<PhotoRecord> photos;
  std::vector<std::string> not_read;
  for (const std::string& root : roots) {
    std::string expanded = expand_user_path(root, *home);
    auto canonical = canonical_path(expanded);
    if (!canonical) {
      // A root that does not exist holds no photos; one there but out of reach (a link that
      // leads nowhere or round in a loop, a folder on the way refused) was not read.
      if (!is_no_such_file(expanded, ENOENT)) not_read.push_back(lossy_utf8(expanded));
      continue;
    }
    // Canonical paths are compared so a root reached through a link is judged by where it leads;
    // the error names the expanded text, as in "/tmp", and ends the whole search.
    if (!path_is_inside(*canonical, *canonical_home)) return err(CoreError::from_api(err_outside_home(expanded)));
    if (path_is_inside(*canonical, library)) continue;
    // truncated is set by any root that hits the limit; later roots still run but add nothing.
    if (collect_photos(*canonical, library, photos, &not_read)) result.truncated = true;
  }
  result.not_read = outermost_paths(std::move(not_read));
  // Overlapping roots such as "~/Pictures" and "~" list the same files; dropping repeats here
  // keeps each photo hashed and grouped once.
  sort_unique_photos(photos);

  // Cached hashes first; the rest are decoded.
  std::vector<std::optional<PhotoHash>> hashes(photos.size());
  // The lossy UTF-8 text is both the cache key and the path shown in groups.
  std::vector<std::string> keys(photos.size());
  std::vector<std::size_t> todo;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    keys[i] = lossy_utf8(photos[i].path);
    auto it = cache.entries.find(keys[i]);
    // A hit needs both the length and the modification time to match; any change sends the photo
    // back to be decoded.
    if (it != cache.entries.end() && it->second.size == photos[i].size && it->second.mtime == photos[i].modified_secs)
      hashes[i] = PhotoHash{it->second.hash, it->second.width, it->second.height};
    else
      todo.push_back(i);
  }

  // Consecutive chunks, one thread each; results merged here in the order started.
  if (!todo.empty()) {
    unsigned threads = hash_thread_count(todo.size());
    std::size_t chunk = (todo.size() + threads - 1) / threads;
    std::vector<std::vector<HashOutcome>> outcomes(threads);
    DecodeBudget budget(kPhotoDecodeBudget);  // shared: one thread's bomb waits for the others
    {
      // std::jthread joins on destruction at the end of this block, so every outcomes[t] is
      // complete before the merge; each worker writes only its own slot.
      std::vector<std::jthread> workers;
      for (unsigned t = 0; t < threads; ++t) {
        std::size_t begin = t * chunk, end = std::min(todo.size(), begin + chunk);
        workers.emplace_back([&, t, begin, end] { outcomes[t] = hash_photo_chunk(photos, todo, begin, end, budget); });
      }
    }  // joined in the order started
    // Merging on this thread keeps cache.entries and hashes touched by one thread. Decoding
    // failures count as unreadable and are not cached, so they are tried again on the next search.
    for (auto& list : outcomes) {
      for (HashOutcome& o : list) {
        if (!o.hash) {
          ++result.unreadable;
          continue;
        }
        const PhotoRecord& p = photos[o.index];
        cache.entries[keys[o.index]] = CachedHash{p.size, p.modified_secs, o.hash->hash, o.hash->width, o.hash->height};
        hashes[o.index] = o.hash;
      }
    }
  }

  std::vector<HashedPhoto> usable;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    // Unusable hashes stay cached but are not counted in scanned.
    if (!hashes[i] || !is_usable_hash(hashes[i]->hash)) continue;
    usable.push_back({keys[i], photos[i].size, photos[i].modified_secs, hashes[i]->width, hashes[i]->height,
                      hashes[i]->hash});
  }
  result.scanned = usable.size();
  // The bound defaults to kDefaultPhotoDistance and is capped at kMaxPhotoDistance, so a request
  // of 40 searches with 16.
  std::uint32_t bound = std::min(max_distance.value_or(kDefaultPhotoDistance), kMaxPhotoDistance);
  result.groups = group_similar_photos(std::move(usable), bound);

  // Entries whose path no longer stats are pruned, so the cache drops photos removed since earlier
  // searches; this runs even when no root was given.
  prune_photo_hash_cache(cache.entries, [](const std::string& path) {
    struct stat st{};
    return reads::stat(path.c_str(), &st) == 0;
  });
  (void)save_photo_hash_cache(*dir, cache);  // a cache that cannot be written costs only time
  return result;
}

}  // namespace nimbra
