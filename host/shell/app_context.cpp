/*
 * Fills the application context from constants and serves the interface files that are embedded as
 * brotli streams in generated tables. find_asset looks up a URL path in a hash-slot table, checks
 * the key bytes, then decompresses the row. asset_keys and asset_content_type read the same table
 * and the path's extension. entry_page_policy joins the configured content-security policy with a
 * script-src built from the generated script digests.
 */
#include "host/shell/app_context.h"

#include <brotli/decode.h>

#include <cstring>

#include "host/shell/asset_hash.h"
#include "host/shell/generated_assets.h"

namespace nimbra {

namespace g = nimbra::generated;

AppContext build_app_context() {
  AppContext ctx;
  ctx.product_name = "Nimbra Pro";
  ctx.version = "0.2.2";
  ctx.identifier = "com.orvelle.nimbrapro";
  ctx.package = {"Nimbra Pro", ctx.version, "Orvelle",
                 "Limpa o disco e mantém o Mac em ordem, com tudo indo para a Lixeira."};

  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Nimbra Pro";
  main.width = 1100;
  main.height = 720;
  main.min_width = 900;
  main.min_height = 600;
#ifndef NDEBUG
  main.devtools = true;
#endif
  ctx.windows.push_back(main);

  // The policy carries no script-src; entry_page_policy adds one with the script digests when the
  // entry page is served.
  ctx.content_security_policy =
      "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
      "connect-src ipc: http://ipc.localhost https://openrouter.ai https://api.anthropic.com";

  ctx.capability.identifier = "main-capability";
  ctx.capability.windows = {"main"};
  ctx.capability.local_only = true;
  ctx.capability.shell_commands = {
      "plugin:window|set_theme",
      "plugin:window|start_dragging",
      "plugin:notification|is_permission_granted",
      "plugin:notification|request_permission",
      "plugin:notification|notify",
  };

  ctx.updater.endpoints = {"https://updates.orvelle.com/updates/latest.json"};
  ctx.updater.public_key =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQjE1MUIzNTA5Nzg1Q0RBQgpSV1NyellXWFVMTlJz"
      "U1Bla1RWaUgxUnhWb2ZCTWpuVDlXWlpRQTgrSWxpOHBQdEZaSzBBcHNhNgo=";
  ctx.dev_url = "http://localhost:1420";
  // Copies exactly 32 * 32 * 4 = 4096 bytes from the generated icon array, which is the RGBA size
  // the tests check.
  ctx.default_icon_rgba.assign(reinterpret_cast<const char*>(g::default_window_icon_rgba), 32 * 32 * 4);
  return ctx;
}

namespace {

const g::EmbeddedAsset* lookup(std::string_view key) {
  // With no rows, returns before hashing or indexing the slot table.
  if (g::embedded_asset_count == 0) return nullptr;
  // The mask acts as a modulo only when asset_slot_count is a power of two; each key maps to
  // exactly one slot, with no probing.
  std::size_t slot = asset_hash(key, g::asset_hash_seed) & (g::asset_slot_count - 1);
  int index = g::asset_slots[slot];
  if (index < 0) return nullptr;
  const g::EmbeddedAsset& row = g::embedded_assets[index];
  // A path that is not in the table can still hash to an occupied slot, so the stored key must
  // match in both length and bytes.
  if (row.key_len != key.size() || std::memcmp(row.key, key.data(), key.size()) != 0) return nullptr;
  return &row;
}

// Straight into one buffer of the recorded size: no growing and copying on the way, which
// the page's first request (the 750 KB script) waits for.
std::optional<std::string> decode(const g::EmbeddedAsset& row) {
  std::string out(row.decoded_len, '\0');
  size_t out_len = out.size();
  // out_len goes in as the buffer size and comes back as the number of bytes written; a failed
  // decode, or a length other than the recorded one, yields nothing.
  if (BrotliDecoderDecompress(row.stream_len, row.stream, &out_len, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      out_len != row.decoded_len)
    return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> find_asset(std::string_view key) {
  const g::EmbeddedAsset* row = lookup(key);
  if (!row) return std::nullopt;
  // Each call decompresses the asset again; nothing is cached.
  return decode(*row);
}

std::vector<std::string> asset_keys() {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < g::embedded_asset_count; ++i)
    keys.emplace_back(g::embedded_assets[i].key, g::embedded_assets[i].key_len);
  return keys;
}

std::string_view asset_content_type(std::string_view key) {
  struct Type {
    std::string_view ext, type;
  };
  static constexpr Type types[] = {
      {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},
      {".svg", "image/svg+xml"}, {".png", "image/png"}, {".ico", "image/x-icon"},
      {".json", "application/json"}, {".woff2", "font/woff2"},
  };
  // The match is by suffix, is case-sensitive, and the first hit wins: "/a.json" does not end in
  // ".js", and "/A.PNG" falls through to the default.
  for (const Type& t : types)
    if (key.size() >= t.ext.size() && key.substr(key.size() - t.ext.size()) == t.ext) return t.type;
  return "application/octet-stream";
}

std::string entry_page_policy(const AppContext& ctx) {
  std::string script_src = "script-src 'self'";
  for (std::size_t i = 0; i < g::script_digest_count; ++i) script_src += std::string(" ") + g::script_digests[i];
  // For example, two digests d1 and d2 give "<policy>; script-src 'self' d1 d2"; with no digests
  // the script-src holds just 'self'.
  return ctx.content_security_policy + "; " + script_src;
}

std::string tray_icon_png() {
  return std::string(reinterpret_cast<const char*>(g::tray_icon_png), g::tray_icon_png_len);
}

}  // namespace nimbra
