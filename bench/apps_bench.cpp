// list_apps over 300 generated application bundles and app_icon for 100 of them, first
// from the ICNS files and then from the memo, each beside `du -s` of the same folders
// (the walk every listing makes anyway to measure the bundles).
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/system_roots.h"
#include "bench/bench_files.h"
#include "engine/apps/app_icon.h"
#include "engine/apps/icon_image.h"
#include "engine/apps/installed_apps.h"
#include "engine/core/removal.h"

namespace {

using bench::Clock;
using bench::die;

// Creates each prefix that ends before a '/', then the whole path. For "/a/b", the first search
// from index 2 gives "/a", and the next finds no slash, so substr takes all of "/a/b" and the loop
// ends.
void mkdirs(const std::string& path) {
  std::string partial;
  for (std::size_t at = 1; at != std::string::npos;) {
    at = path.find('/', at + 1);
    partial = path.substr(0, at);
    if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) die(partial);
  }
}

void write_text(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) die(path);
  std::fclose(f);
}

// Writes big-endian: 264 (0x108) becomes the bytes 00 00 01 08.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// An icon file as applications ship them: a 128 and a 256 pixel PNG element.
std::string icns_bytes(int seed) {
  std::string body;
  for (std::uint32_t side : {128u, 256u}) {
    nimbra::RgbaImage img{side, side, std::vector<std::uint8_t>(side * side * 4)};
    // The seed shifts the pixel pattern, so each bundle gets a different icon.
    for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<std::uint8_t>((i * 7 + seed) % 251);
    std::string png = nimbra::encode_png_rgba(img).value();
    // Each element length counts its 8-byte header (4-letter type plus 4-byte length) as well as
    // the PNG. The file length at the end is counted the same way.
    body += (side == 128 ? "ic07" : "ic08") + be32(static_cast<std::uint32_t>(png.size() + 8)) + png;
  }
  return "icns" + be32(static_cast<std::uint32_t>(body.size() + 8)) + body;
}

std::string info_plist(int i) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>CFBundleIdentifier</key><string>com.bench.app" + std::to_string(i) + "</string>"
         "<key>CFBundleName</key><string>App " + std::to_string(i) + "</string>"
         "<key>CFBundleShortVersionString</key><string>1." + std::to_string(i) + "</string>"
         "<key>CFBundleIconFile</key><string>AppIcon</string>"
         "<key>CFBundleDocumentTypes</key><array><dict><key>x</key><string>y</string></dict></array>"
         "</dict></plist>";
}

double seconds_of(const std::function<void()>& fn) {
  auto t = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - t).count();
}

double du_seconds(const std::string& folder) {
  return seconds_of([&] {
    // The folder is single-quoted because the bundle names hold spaces. du's output is thrown
    // away, since only its time is used.
    std::string cmd = "/usr/bin/du -s '" + folder + "' > /dev/null";
    if (std::system(cmd.c_str()) != 0) die("du");
  });
}

// Prints the same columns as bench::report, but does not flush.
void row(const char* name, double ours, double reference) {
  std::printf("%s %.4f %.4f %.3f\n", name, ours, reference, ours / reference);
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/nimbra-apps-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) die("mkdtemp");
  const std::string top = tmpl;
  const std::string apps = top + "/sys/Applications";
  mkdirs(top + "/home");
  ::setenv("HOME", (top + "/home").c_str(), 1);
  // HOME and the system root point into the temporary folder, so the listing and icon lookups see
  // the generated bundles, not the machine's.
  nimbra::set_system_root(top + "/sys");
  for (int i = 0; i < 300; ++i) {
    std::string b = apps + "/App " + std::to_string(i) + ".app/Contents";
    mkdirs(b + "/MacOS");
    mkdirs(b + "/Resources/en.lproj");
    write_text(b + "/Info.plist", info_plist(i));
    // Executable sizes cycle through 200,000 to 249,000 bytes as i mod 50 changes.
    bench::write_file(b + "/MacOS/App", 200000 + 1000 * (i % 50));
    for (int r = 0; r < 20; ++r) bench::write_file(b + "/Resources/en.lproj/s" + std::to_string(r) + ".strings", 3000);
    write_text(b + "/Resources/AppIcon.icns", icns_bytes(i));
  }

  std::size_t listed = 0;
  // du walks the tree first, so the listing that follows runs on a warm cache.
  double du = du_seconds(apps);
  double list = seconds_of([&] { listed = nimbra::list_installed_apps().value().size(); });
  if (listed != 300) die("list_apps count");
  row("list_apps_300_vs_du", list, du);

  std::size_t icons = 0;
  double cold = seconds_of([&] {
    for (int i = 0; i < 100; ++i)
      icons += nimbra::app_icon(apps + "/App " + std::to_string(i) + ".app", std::nullopt).value().has_value();
  });
  // This pass names each bundle's Contents folder instead of the bundle itself. Both passes must
  // find an icon for all 100 bundles.
  double memo = seconds_of([&] {
    for (int i = 0; i < 100; ++i)
      icons += nimbra::app_icon(apps + "/App " + std::to_string(i) + ".app/Contents", std::nullopt).value().has_value();
  });
  // Each found icon adds 1, so two full passes make exactly 200.
  if (icons != 200) die("app_icon count");
  row("app_icon_100_cold_vs_du", cold, du);
  row("app_icon_100_memo_vs_du", memo, du);

  // A failed cleanup is only reported, and the exit status stays 0.
  if (auto r = nimbra::remove_path_permanently(top); !r) std::fprintf(stderr, "apps_bench: cleanup failed\n");
  return 0;
}
