// On-disk sizes (allocated 512-byte blocks, links never followed, unreadable parts
// count 0) and file times as whole Unix seconds.
//
//   std::uint64_t bytes = on_disk_size(path);          // hard links counted each time
//   SeenSet seen; on_disk_size_dedup(a, seen) + on_disk_size_dedup(b, seen);  // once
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace nimbra {

// One file on one device: the key of the counting-once form.
struct InodeKey {
  dev_t dev;
  ino_t ino;
  bool operator==(const InodeKey&) const = default;
};
struct InodeKeyHash {
  std::size_t operator()(const InodeKey& k) const noexcept {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(k.ino) * 0x9E3779B97F4A7C15ull ^
                                      static_cast<std::uint64_t>(k.dev));
  }
};
using SeenSet = std::unordered_set<InodeKey, InodeKeyHash>;

// The space `path` takes on disk; folders are walked and summed. Never fails.
std::uint64_t on_disk_size(const std::string& path);

// The same walk, telling whether it saw everything: `unread_error` is the errno of the
// first part that could not be looked at or listed (0 when none), so that a size that
// counts some part as 0 is never taken for the whole.
struct SizeReading {
  std::uint64_t bytes = 0;
  int unread_error = 0;
};
SizeReading on_disk_size_read(const std::string& path);

// Like on_disk_size, but a file with several hard links counts only the first time
// it is met with the same `seen` set. Never fails; grows `seen`.
std::uint64_t on_disk_size_dedup(const std::string& path, SeenSet& seen);
// The same, telling whether it saw everything, as on_disk_size_read does.
SizeReading on_disk_size_dedup_read(const std::string& path, SeenSet& seen);

// The sizes of many paths walked side by side, equal to calling on_disk_size_dedup on
// each in order with one `seen` set: a file linked from two of them counts in the first.
std::vector<std::uint64_t> on_disk_sizes_dedup(const std::vector<std::string>& paths, SeenSet& seen);
// The same, each telling whether it saw everything (as on_disk_size_read): a size that
// counts a part it could not read as 0 is never taken for the whole.
std::vector<SizeReading> on_disk_sizes_dedup_read(const std::vector<std::string>& paths, SeenSet& seen);

// Whole seconds since the Unix epoch; 0 before the epoch or for an invalid time.
std::uint64_t unix_seconds(std::int64_t seconds, std::int64_t nanoseconds);
std::uint64_t unix_seconds(const struct timespec& time);

}  // namespace nimbra
