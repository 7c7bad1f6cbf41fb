#include "engine/analysis/photo_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/atomic_file.h"
#include "engine/core/json.h"
#include "engine/core/outside_file.h"
#include "engine/core/paths.h"

namespace nimbra {

namespace {

// A streaming reader for the one shape the file has. It never builds a document, so a
// cache of tens of thousands of entries reads in one linear pass.
class CacheReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  PhotoHashEntries entries;

  bool null() override { return scalar(false, 0); }
  bool boolean(bool) override { return scalar(false, 0); }
  bool number_integer(number_integer_t v) override { return v >= 0 ? scalar(true, std::uint64_t(v)) : scalar(false, 0); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(true, v); }
  bool number_float(number_float_t, const string_t&) override { return scalar(false, 0); }
  bool string(string_t&) override { return scalar(false, 0); }
  bool binary(binary_t&) override { return scalar(false, 0); }

  bool start_object(std::size_t) override {
    if (skip_ > 0 || (depth_ == 2 && !entry_is_array_)) return enter_skipped();
    if (depth_ == 0) {
      depth_ = 1;
      return true;
    }
    if (depth_ == 1) return start_entry(false);
    return false;  // an object inside the array form
  }
  bool key(string_t& k) override {
    if (skip_ > 0) return true;
    if (depth_ == 1) {
      entry_key_ = std::move(k);
      return true;
    }
    field_ = -1;
    static constexpr std::string_view names[] = {"size", "mtime", "hash", "width", "height"};
    for (int i = 0; i < 5; ++i)
      if (k == names[i]) field_ = i;
    if (field_ >= 0 && (seen_ & (1u << field_))) return false;  // a key given twice
    return true;
  }
  bool end_object() override {
    if (skip_ > 0) return leave_skipped();
    if (depth_ == 2) return finish_entry();
    depth_ = 0;
    done_ = true;
    return true;
  }
  bool start_array(std::size_t) override {
    if (skip_ > 0 || (depth_ == 2 && !entry_is_array_)) return enter_skipped();
    if (depth_ == 1) return start_entry(true);
    return false;  // the document is not an object, or an array inside the array form
  }
  bool end_array() override {
    if (skip_ > 0) return leave_skipped();
    return depth_ == 2 && finish_entry();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  bool complete() const { return done_; }
  // Why it stopped: the file is only ever refused whole, so no reason is kept.
  const std::string& error() const { return error_; }

 private:
  bool start_entry(bool array) {
    depth_ = 2;
    entry_is_array_ = array;
    seen_ = 0;
    next_ = 0;
    field_ = -1;
    return true;
  }
  bool enter_skipped() {
    if (depth_ != 2 || entry_is_array_) return false;  // only values of unknown keys are skipped
    if (skip_ == 0 && field_ >= 0) return false;       // a known field must be a number
    ++skip_;
    return true;
  }
  bool leave_skipped() {
    --skip_;
    return true;
  }
  bool scalar(bool unsigned_number, std::uint64_t v) {
    if (skip_ > 0) return true;
    if (depth_ != 2) return false;  // a bare value at the top or as an entry
    int field = field_;
    if (entry_is_array_) {
      if (next_ >= 5) return false;
      field = next_++;
    } else if (field < 0) {
      return true;  // the value of an unknown key
    }
    if (!unsigned_number) return false;
    if (field >= 3 && v > 0xFFFF'FFFFull) return false;
    switch (field) {
      case 0: current_.size = v; break;
      case 1: current_.mtime = v; break;
      case 2: current_.hash = v; break;
      case 3: current_.width = static_cast<std::uint32_t>(v); break;
      case 4: current_.height = static_cast<std::uint32_t>(v); break;
    }
    seen_ |= 1u << field;
    return true;
  }
  bool finish_entry() {
    if (seen_ != 0x1F) return false;
    depth_ = 1;
    return entries.emplace(std::move(entry_key_), current_).second;  // a path given twice
  }

  int depth_ = 0;  // 0 outside, 1 in the top object, 2 in an entry
  int skip_ = 0;   // nesting inside the value of an unknown key
  bool entry_is_array_ = false;
  bool done_ = false;
  unsigned seen_ = 0;
  int next_ = 0;
  int field_ = -1;
  std::string entry_key_;
  CachedHash current_;
  std::string error_;
};

std::string json_string(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::optional<PhotoHashEntries> read_photo_hash_cache(std::string_view text) {
  // As the other state files are read: no NUL byte, no number without end.
  CacheReader reader;
  if (!read_json_events(text, reader).empty() || !reader.complete()) return std::nullopt;
  return std::move(reader.entries);
}

std::string photo_hash_cache_text(const PhotoHashEntries& entries) {
  std::vector<const PhotoHashEntries::value_type*> sorted;
  sorted.reserve(entries.size());
  for (const auto& e : entries) sorted.push_back(&e);
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
  std::string out = "{";
  for (const auto* e : sorted) {
    if (out.size() > 1) out += ',';
    const CachedHash& h = e->second;
    out += json_string(e->first);
    out += ":{\"size\":" + std::to_string(h.size) + ",\"mtime\":" + std::to_string(h.mtime) +
           ",\"hash\":" + std::to_string(h.hash) + ",\"width\":" + std::to_string(h.width) +
           ",\"height\":" + std::to_string(h.height) + "}";
  }
  out += '}';
  return out;
}

void prune_photo_hash_cache(PhotoHashEntries& entries, const std::function<bool(const std::string&)>& readable) {
  if (entries.size() <= kPhotoHashCachePruneAbove) return;
  std::erase_if(entries, [&](const auto& e) { return !readable(e.first); });
}

PhotoHashCache load_photo_hash_cache(const std::string& dir) {
  PhotoHashCache cache;
  std::string path = join_path(dir, kPhotoHashCacheFile);
  auto text = read_outside_file(path, kStateFileSizeLimit);
  if (!text) {
    cache.damaged = text.error() != ENOENT;
    return cache;
  }
  auto entries = read_photo_hash_cache(*text);
  if (entries)
    cache.entries = std::move(*entries);
  else
    cache.damaged = true;
  return cache;
}

CoreResult<void> save_photo_hash_cache(const std::string& dir, const PhotoHashCache& cache) {
  std::string path = join_path(dir, kPhotoHashCacheFile);
  LockedFile file(path);
  if (cache.damaged) file.mark_damaged();
  return file.write(photo_hash_cache_text(cache.entries));
}

}  // namespace nimbra
