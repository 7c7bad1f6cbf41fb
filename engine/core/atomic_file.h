// Safe read-modify-write of the small JSON files in the application-support folder.
// One process-wide lock per file serialises the operations on it; a new content goes
// to a unique temporary file in the same folder, is flushed to disk and renamed over the
// old one, so a reader never sees half a file; content that could not be used is moved
// aside ("<name>.corrupt-<millis>") rather than silently replaced.
//
//   LockedFile file(join_path(dir, "whitelist.json"));    // holds the lock
//   auto text = file.read();                              // nullopt when missing
//   if (text && *text && !parse(**text)) file.mark_damaged();
//   file.write(new_text);                                 // sets the damaged file aside first
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/error.h"

namespace nimbra {

class LockedFile {
 public:
  explicit LockedFile(std::string path);
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  const std::string& path() const { return path_; }

  // The whole content, nothing when the file does not exist, or the I/O error.
  CoreResult<std::optional<std::string>> read();
  // The content just read cannot be used: keep it aside before anything replaces it.
  void mark_damaged() { damaged_ = true; }
  // Replaces the content atomically. A damaged file is set aside first; when that fails
  // nothing is written.
  CoreResult<void> write(std::string_view content);

 private:
  std::string path_;
  std::unique_lock<std::mutex> lock_;
  bool damaged_ = false;
};

// Writes `content` to a unique temporary file beside `path`, flushes it and renames it over
// `path`. The temporary file never stays behind.
CoreResult<void> write_file_atomically(const std::string& path, std::string_view content);

// Renames a file to "<path>.corrupt-<millis>" (another suffix when that is taken) and
// answers the new path.
CoreResult<std::string> set_aside_damaged_file(const std::string& path);

}  // namespace nimbra
