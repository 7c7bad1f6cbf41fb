/*
 * Tests the fixed context values. When a web build exists, it also checks that every built file
 * comes back byte for byte from the embedded table, that the table holds no other files, and that
 * the entry-page policy lists the digest of each script and nothing more. Exact lookup, content
 * types and the tray icon's PNG header are checked separately.
 */
#include "host/shell/app_context.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace nimbra {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Produces the CSP hash-source form 'sha256-<standard base64>', which is matched by substring
// against the policy.
std::string digest(const std::string& data) {
  unsigned char hash[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, hash, sizeof hash, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + b64 + "'";
}

TEST(AppContext, IdentityWindowAndPolicy) {
  AppContext ctx = build_app_context();
  EXPECT_EQ(ctx.product_name, "Nimbra Pro");
  EXPECT_EQ(ctx.version, "0.2.2");
  EXPECT_EQ(ctx.identifier, "com.orvelle.nimbrapro");
  ASSERT_EQ(ctx.windows.size(), 1u);
  const WindowConfig& w = ctx.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Nimbra Pro");
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1100, 720));
  EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(900, 600));
  // Pins the length of the configured policy and shows that it holds no script-src of its own.
  EXPECT_EQ(ctx.content_security_policy.size(), 161u);
  EXPECT_EQ(ctx.content_security_policy.find("script-src"), std::string::npos);
  ASSERT_EQ(ctx.updater.endpoints.size(), 1u);
  EXPECT_EQ(ctx.updater.endpoints[0].rfind("https://", 0), 0u);
  EXPECT_NE(ctx.updater.endpoints[0].find("/updates/latest.json"), std::string::npos);
  EXPECT_EQ(ctx.updater.public_key.size(), 152u);
  EXPECT_EQ(ctx.default_icon_rgba.size(), 4096u);
}

TEST(AppContext, EveryBuiltFileComesBackFromTheTable) {
  const fs::path dist = NIMBRA_WEB_DIST;
  // dist is read before the skip, so NIMBRA_WEB_DIST must be defined even in builds without web
  // output.
  if (!NIMBRA_HAS_WEB) GTEST_SKIP() << "no web build";
  ASSERT_TRUE(fs::exists(dist / "index.html"));
  std::vector<std::string> scripts;
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file()) continue;
    // Keys are URL paths: a leading slash plus the relative path with forward slashes, for example
    // "/assets/a.js".
    std::string key = "/" + fs::relative(e.path(), dist).generic_string();
    std::string built = read_file(e.path());
    auto stored = find_asset(key);
    ASSERT_TRUE(stored) << key;
    EXPECT_EQ(*stored, built) << key;
    if (key.ends_with(".js")) scripts.push_back(digest(built));
    ++files;
  }
  // Equal counts mean the table holds no row beyond the files on disk.
  EXPECT_EQ(asset_keys().size(), files);

  std::string policy = entry_page_policy(build_app_context());
  std::size_t at = policy.find("; script-src 'self'");
  ASSERT_NE(at, std::string::npos);
  // Skips the "; " so the text starts at script-src.
  std::string script_src = policy.substr(at + 2);
  for (const std::string& d : scripts) EXPECT_NE(script_src.find(d), std::string::npos) << d;
  std::size_t count = 0;
  // Counting every 'sha256- occurrence and comparing it with the script count shows the policy
  // lists no extra digests; p moves one past each match.
  for (std::size_t p = 0; (p = script_src.find("'sha256-", p)) != std::string::npos; ++p) ++count;
  EXPECT_EQ(count, scripts.size());
}

TEST(AppContext, LookupIsExact) {
  if (!NIMBRA_HAS_WEB) GTEST_SKIP() << "no web build";
  ASSERT_TRUE(find_asset("/index.html"));
  // Covers a missing leading slash, different case, a prefix, a trailing slash, the empty path and
  // the root.
  for (const char* miss : {"index.html", "/INDEX.HTML", "/index.htm", "/index.html/", "", "/"})
    EXPECT_FALSE(find_asset(miss)) << miss;
}

TEST(AppContext, ContentTypes) {
  struct Case {
    const char* key;
    const char* type;
  } cases[] = {{"/index.html", "text/html"},  {"/logo.svg", "image/svg+xml"}, {"/assets/a.js", "text/javascript"},
               {"/assets/a.css", "text/css"}, {"/x.bin", "application/octet-stream"}};
  for (const Case& c : cases) EXPECT_EQ(asset_content_type(c.key), c.type) << c.key;
}

TEST(AppContext, TrayIconIsA32PixelPng) {
  std::string png = tray_icon_png();
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Bytes 16 to 23 are the IHDR width and height, each big-endian and equal to 32.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x20\0\0\0\x20", 8));
}

}  // namespace
}  // namespace nimbra
