// Safe read-modify-write of the small JSON files in the application-support folder.
// One lock per file serialises the operations on it: a mutex between the threads of this
// process and an advisory lock on "<name>.lock" beside it between processes (two windows,
// nimbra-call); a write that cannot hold that lock is refused. A new content goes to a unique temporary file in the same folder, is
// flushed to disk and renamed over the old one, so a reader never sees half a file;
// content that could not be used is moved aside ("<name>.corrupt-<millis>") rather than
// silently replaced; temporary files left by writers that were killed are removed.
//
//   LockedFile file(join_path(dir, "whitelist.json"));    // holds the lock
//   auto text = file.read();                              // nullopt when missing
//   if (text && *text && !parse(**text)) file.mark_damaged();
//   file.write(new_text);                                 // sets the damaged file aside first
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/error.h"
#include "engine/core/outside_file.h"

namespace nimbra {

// Text handed to a file as it is produced: a writer of a file of tens of MB appends to
// text() and calls piece_done() between records, so the whole never sits in memory.
class PieceWriter {
 public:
  explicit PieceWriter(int fd);
  std::string& text() { return buffer_; }
  // Writes what is held once it passes a piece.
  void piece_done() {
    if (buffer_.size() >= kPiece) flush();
  }
  // Writes the rest; false (errno set) when any write failed.
  bool finish();

 private:
  static constexpr std::size_t kPiece = 1 << 20;
  void flush();
  int fd_;
  int failure_ = 0;
  std::string buffer_;
};

// Far above any state file (the photo hashes of a large library run to tens of megabytes).
inline constexpr std::uint64_t kStateFileSizeLimit = 512ull << 20;

class LockedFile {
 public:
  explicit LockedFile(std::string path);
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  const std::string& path() const { return path_; }

  // The whole content, nothing when the file does not exist, or the I/O error (also for
  // what is not a regular file or is over kStateFileSizeLimit).
  CoreResult<std::optional<std::string>> read();
  // The file opened for reading a piece at a time (OutsideFile::read_some), for content
  // too large to hold whole; ENOENT when there is none.
  Result<OutsideFile, int> open_for_reading();
  // The content just read cannot be used: keep it aside before anything replaces it.
  void mark_damaged() { damaged_ = true; }
  // Replaces the content atomically. A damaged file is set aside first; when that fails
  // nothing is written.
  CoreResult<void> write(std::string_view content);
  // The same with the content produced a piece at a time by `produce`.
  CoreResult<void> write_pieces(const std::function<void(PieceWriter&)>& produce);
  ~LockedFile();

 private:
  CoreResult<void> replace(const std::function<bool(int fd)>& write_content);
  void lock_between_processes();

  std::string path_;
  std::unique_lock<std::mutex> lock_;
  int dir_fd_ = -1;   // the file's folder, held (no link below the home folder) for every step
  int lock_fd_ = -1;  // holds the lock between processes while open
  int lock_error_ = ENOENT;  // why there is no lock_fd_: nothing is written without it
  bool damaged_ = false;
};

// Replaces a state file's whole content under its lock (for files written without being
// read first, such as the preferences).
CoreResult<void> write_state_file(const std::string& path, std::string_view content);

// Writes `content` to a unique temporary file beside `path`, flushes it and renames it over
// `path`. The temporary file never stays behind. Takes no lock: state files go through
// LockedFile or write_state_file.
CoreResult<void> write_file_atomically(const std::string& path, std::string_view content);

// Writes all of `data` to the descriptor, going on after interruptions; false with errno
// set when the system refuses.
bool write_all(int fd, std::string_view data);

// Makes a rename or a new name in `dir` durable; a folder that cannot be synced is not an
// error (the content itself was flushed).
void sync_folder(const std::string& dir);

// Renames a file to "<path>.corrupt-<millis>" (another suffix when that is taken) and
// answers the new path.
CoreResult<std::string> set_aside_damaged_file(const std::string& path);

}  // namespace nimbra
