/*
 * Turns an application into a 64x64 PNG icon encoded as base64. app_icon finds the bundle from a
 * path inside it or, failing that, from a hint looked up in an app index built once per process.
 * app_icon_file picks the icon named in Info.plist or else the least .icns in Resources, and
 * app_icon_base64 decodes, resizes and encodes it. Results, misses included, are memoized per
 * bundle path for the life of the process, with the index and the memo each behind its own mutex.
 */
#include "engine/apps/app_icon.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>

#include <sodium.h>

#include "engine/apps/app_paths.h"
#include "engine/apps/icns.h"
#include "engine/apps/icon_image.h"
#include "engine/clean/app_index.h"
#include "engine/core/text.h"
#include "engine/core/paths.h"

namespace nimbra {
namespace {

constexpr std::uint32_t kIconSide = 64;

std::string base64(const std::string& bytes) {
  const std::size_t len = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(len, '\0');
  sodium_bin2base64(out.data(), len, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(len - 1);  // the terminating NUL
  return out;
}

bool is_regular_file(const std::string& path) {
  struct stat st{};
  return reads::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct IconIndex {
  std::mutex lock;
  std::optional<AppIndex> index;  // built on the first hint that needs it
};

struct IconMemo {
  std::mutex lock;
  std::map<std::string, std::optional<std::string>> icons;  // never emptied
};

IconIndex& icon_index() {
  static IconIndex state;
  return state;
}

IconMemo& icon_memo() {
  static IconMemo state;
  return state;
}

}  // namespace

std::optional<std::string> app_icon_file(const std::string& app_path) {
  const std::string resources = join_path(app_path, "Contents/Resources");
  if (auto info = read_bundle_info_plist(app_path)) {
    // is_plain_component keeps the plist name from reaching outside Resources; a name without an
    // extension gets ".icns" appended.
    if (auto name = plist_string(*info, "CFBundleIconFile"); name && is_plain_component(*name)) {
      std::string file = extension(*name).empty() ? *name + ".icns" : *name;
      std::string path = join_path(resources, file);
      if (is_regular_file(path)) return path;
    }
  }
  std::vector<std::string> icns;
  for (const auto& entry : list_dir_entries(resources))
    if (equals_ignore_ascii_case(extension(entry.raw_name), "icns")) icns.push_back(entry.path);
  if (icns.empty()) return std::nullopt;
  // Fallback: the least path by components, so the choice does not depend on listing order.
  return *std::min_element(icns.begin(), icns.end(), [](const std::string& a, const std::string& b) {
    return path_components(a) < path_components(b);
  });
}

std::optional<std::string> app_icon_base64(const std::string& app_path) {
  auto file = app_icon_file(app_path);
  if (!file) return std::nullopt;
  FileBytes bytes(*file);
  if (!bytes.is_open()) return std::nullopt;
  auto image = decode_icns_icon(bytes);
  if (!image) return std::nullopt;
  if (image->width != kIconSide || image->height != kIconSide) *image = resize_lanczos3(*image, kIconSide, kIconSide);
  auto png = encode_png_rgba(*image);
  if (!png) return std::nullopt;
  return base64(*png);
}

std::optional<std::string> app_path_in(const std::string& path) {
  std::string built;
  for (const auto& part : path_components(path)) {
    if (part == "..") return std::nullopt;
    // Components are joined up to the first one ending in .app in any case:
    // "/Applications/X.app/Contents" yields "/Applications/X.app"; a ".." before that yields
    // nothing.
    built = built.empty() ? part : join_path(built, part);
    if (part != "/" && equals_ignore_ascii_case(extension(part), "app")) return built;
  }
  return std::nullopt;
}

CoreResult<std::optional<std::string>> app_icon(const std::optional<std::string>& path,
                                                const std::optional<std::string>& bundle_hint) {
  std::optional<std::string> app = path ? app_path_in(*path) : std::nullopt;
  if (!app && bundle_hint) {
    // A hint without a dot gets no icon, and the index is not built for it.
    if (bundle_hint->find('.') == std::string::npos) return std::optional<std::string>();
    IconIndex& state = icon_index();
    std::lock_guard guard(state.lock);
    if (!state.index) {
      auto home = home_dir();
      // A missing home folder fails this call and leaves the index unbuilt, so a later call tries
      // again.
      if (!home) return err(home.error());
      state.index = build_app_index(app_folders(*home));
    }
    app = find_installed_app_for_name(*bundle_hint, *state.index);
  }
  if (!app) return std::optional<std::string>();

  IconMemo& memo = icon_memo();
  {
    std::lock_guard guard(memo.lock);
    if (auto hit = memo.icons.find(*app); hit != memo.icons.end()) return hit->second;
  }
  // Decoded outside the lock, so two callers may both decode the same app; the later store
  // replaces the earlier.
  std::optional<std::string> icon = app_icon_base64(*app);
  std::lock_guard guard(memo.lock);
  memo.icons[*app] = icon;
  return icon;
}

}  // namespace nimbra
