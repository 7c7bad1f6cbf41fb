/*
 * Decides whether a download entry is an installer: any entry by its extension, and a regular file
 * named "*.zip" by the file names in its central directory. is_installer tries the extension
 * first. For a zip it opens the file without following links or blocking, lets read_zip_tail read
 * at most the last kZipTailBytes, and closes the descriptor. It then passes the bytes to the pure
 * scan zip_tail_names_installer, which looks for records naming an application bundle, a package
 * or a disk image.
 */
#include "engine/analysis/installer_kind.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>

#include "engine/core/paths.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

constexpr std::array<std::string_view, 4> kInstallerExtensions = {"dmg", "pkg", "mpkg", "xip"};
constexpr std::size_t kCentralRecordBytes = 46;  // fixed part before the file name
constexpr std::size_t kNameLengthAt = 28;

bool names_installer(std::string_view raw_name) {
  const std::string name = ascii_lower(lossy_utf8(raw_name));
  // ".app/" anywhere marks an entry inside a bundle; a bare "Foo.app" entry does not count.
  return name.find(".app/") != std::string::npos || ends_with(name, ".pkg") || ends_with(name, ".dmg") ||
         ends_with(name, ".mpkg");
}

// The archive's last kZipTailBytes (fewer for a smaller file); nothing when it is not a
// regular file or cannot be read.
bool read_zip_tail(int fd, std::string& tail) {
  struct stat st{};
  if (reads::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto length = static_cast<std::uint64_t>(st.st_size);
  // A 300,000-byte file gives start 37,856, and 262,144 bytes are read; a 1,000-byte file is read
  // whole from 0.
  const std::uint64_t start = length > kZipTailBytes ? length - kZipTailBytes : 0;
  tail.resize(static_cast<std::size_t>(length - start));
  std::size_t got = 0;
  while (got < tail.size()) {
    ssize_t n = reads::pread(fd, tail.data() + got, tail.size() - got, static_cast<off_t>(start + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;  // shrank meanwhile: judge what was there
    got += static_cast<std::size_t>(n);
  }
  tail.resize(got);
  return true;
}

}  // namespace

bool has_installer_extension(std::string_view name) {
  const std::string ext = ascii_lower(extension(name));
  for (std::string_view known : kInstallerExtensions)
    if (ext == known) return true;
  return false;
}

bool zip_tail_names_installer(std::string_view tail) {
  std::size_t n = 0;
  // The whole 46-byte fixed part must fit before the length field is read, so a 45-byte tail is
  // never examined.
  while (n + kCentralRecordBytes <= tail.size()) {
    if (tail.compare(n, 4, "PK\x01\x02") != 0) {
      ++n;
      continue;
    }
    const std::size_t name_length = static_cast<unsigned char>(tail[n + kNameLengthAt]) |
                                    static_cast<std::size_t>(static_cast<unsigned char>(tail[n + kNameLengthAt + 1])) << 8;
    const std::size_t name_at = n + kCentralRecordBytes;
    // The loop keeps name_at within the tail, so this subtraction cannot wrap; a name running past
    // the end is not judged.
    if (name_length <= tail.size() - name_at && names_installer(tail.substr(name_at, name_length))) return true;
    // Jumping past the name means a signature lying inside it is never seen, and an oversized
    // length simply ends the loop.
    n = name_at + name_length;
  }
  return false;
}

bool is_installer(int dir_fd, const char* path, std::string_view name, bool is_folder) {
  if (has_installer_extension(name)) return true;
  if (is_folder) return false;
  if (name.size() < 4 || ascii_lower(name.substr(name.size() - 4)) != ".zip") return false;
  const int fd = reads::openat(dir_fd, path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  std::string tail;
  const bool read = read_zip_tail(fd, tail);
  ::close(fd);
  return read && zip_tail_names_installer(tail);
}

}  // namespace nimbra
