/*
 * Checks that a path names a real folder directly inside an application folder, tells whether a
 * text is one plain path component, and turns the folder lister's entries into DirEntry values.
 * White space at a component's ends is judged on its first and last UTF-8 code point, so
 * multi-byte spaces count as well as ASCII ones.
 */
#include "engine/apps/app_paths.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "base/system_roots.h"
#include "engine/core/paths.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

// Decodes the code point that starts at `at` (valid UTF-8 assumed; a bad byte reads as itself).
std::uint32_t code_point_at(std::string_view s, std::size_t at, std::size_t& len) {
  auto b = static_cast<unsigned char>(s[at]);
  // The lead byte gives the length: 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is 4, while ASCII,
  // continuation and other bytes read as 1. Example: 0xE3 >> 4 is 14, so 3 bytes.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  if (at + n > s.size()) n = 1;
  len = n;
  if (n == 1) return b;
  std::uint32_t cp = b & (0x7F >> n);
  // For "\xE3\x80\x80", the mask 0x7F >> 3 leaves 3 from the lead byte, and two 6-bit steps give
  // 0x3000.
  for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
  return cp;
}

bool is_unicode_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Needs non-empty text, since s[0] is read unchecked.
bool starts_with_space(std::string_view s) {
  std::size_t len = 0;
  return is_unicode_space(code_point_at(s, 0, len));
}

bool ends_with_space(std::string_view s) {
  // Steps back over at most three continuation bytes to the last code point's lead byte. Empty
  // text would underflow here.
  std::size_t start = s.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4) --start;
  std::size_t len = 0;
  std::uint32_t cp = code_point_at(s, start, len);
  // When the decoded sequence does not end exactly at the text's end, as with stray continuation
  // bytes, only the last byte is judged.
  if (start + len != s.size()) cp = static_cast<unsigned char>(s.back());
  return is_unicode_space(cp);
}

}  // namespace

std::vector<std::string> app_folders(const std::string& home) {
  return {system_path("/Applications"), join_path(home, "Applications")};
}

bool is_plain_component(std::string_view text) {
  if (text.empty() || text == "." || text == "..") return false;
  // The length 3 keeps the NUL in the set, where a plain literal would end before it.
  if (text.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  return !starts_with_space(text) && !ends_with_space(text);
}

ApiError err_not_app_bundle() { return api_error_new("not_app_bundle", "não é um bundle .app real"); }

ApiError err_not_in_applications(std::string_view canonical) {
  return api_error_with_param(
      api_error_new("not_in_applications", std::string(canonical) + " não está em /Applications ou ~/Applications"),
      "path", std::string(canonical));
}

CoreResult<std::string> validate_app_path(const std::vector<std::string>& folders, const std::string& path) {
  struct stat st{};
  // lstat does not follow links, so a link to a bundle is no directory here and is refused.
  if (reads::lstat(path.c_str(), &st) != 0) return err(CoreError::io_errno(errno));
  if (!S_ISDIR(st.st_mode)) return err(CoreError::from_api(err_not_app_bundle()));
  auto canonical = canonical_path(path);
  if (!canonical) return err(canonical.error());
  const std::string parent = parent_path(*canonical);
  for (const auto& folder : folders) {
    auto real_folder = canonical_path(folder);
    // Each folder is resolved too, so one reached through a link still matches. One that cannot be
    // resolved is passed over.
    if (!real_folder) continue;
    if (paths_equal(parent, *real_folder)) return *canonical;
  }
  return err(CoreError::from_api(err_not_in_applications(lossy_utf8(*canonical))));
}

std::vector<DirEntry> list_dir_entries(const std::string& folder) { return list_dir(folder).entries; }

bool DirListing::not_read() const { return error != 0 && !absent; }

DirListing list_dir(const std::string& folder) {
  DirListing out;
  FolderLister dir = FolderLister::open(folder, RootLink::Follow);
  while (const FolderEntry* e = dir.next()) {
    DirEntry entry;
    entry.raw_name = std::string(e->name);
    entry.name = lossy_utf8(entry.raw_name);
    entry.path = join_path(folder, entry.raw_name);
    entry.type = e->kind;
    out.entries.push_back(std::move(entry));
  }
  out.error = dir.error();
  out.absent = out.error != 0 && is_no_such_file(folder, out.error);
  return out;
}

}  // namespace nimbra
